#!/usr/bin/env python3
"""A Python host of the library through ctypes: registers an IVA table class made of
Python callbacks, hands over the settings, and looks VAT rates up."""
import ctypes as C
import sys
import unittest

LIB_PATH = sys.argv.pop(1) if len(sys.argv) > 1 else "libpelmarx.so"
lib = C.CDLL(LIB_PATH)
VALUE = C.c_void_p

for name, res, args in [
    ("px_value_string", VALUE, [C.c_char_p, C.c_int32]),
    ("px_value_logic", VALUE, [C.c_int32]),
    ("px_value_float", VALUE, [C.c_double]),
    ("px_value_array", VALUE, [C.c_int32]),
    ("px_value_free", None, [VALUE]),
    ("px_array_len", C.c_int32, [VALUE]),
    ("px_array_set", None, [VALUE, C.c_int32, VALUE]),
    ("px_value_get_string", C.c_char_p, [VALUE, C.POINTER(C.c_int32)]),
    ("px_register_table_class", None, [C.c_char_p, C.c_void_p, C.c_void_p, C.c_void_p]),
    ("px_set_error_handler", None, [C.c_void_p, C.c_void_p]),
    ("InitStd", None, [VALUE]),
    ("RinStd", None, [VALUE]),
    ("IvaCod2Ali", C.c_int32, [C.c_char_p]),
]:
    f = getattr(lib, name)
    f.restype = res
    f.argtypes = args

TEXT = C.CFUNCTYPE(VALUE, C.c_void_p)
SET_ORDER = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_char_p)
SEEK = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_char_p)
LOCATE = C.CFUNCTYPE(C.c_int32, C.c_void_p, C.c_void_p, C.c_void_p)
SCOPE = C.CFUNCTYPE(None, C.c_void_p, C.c_int32, C.c_char_p)
VOID = C.CFUNCTYPE(None, C.c_void_p)
SKIP = C.CFUNCTYPE(None, C.c_void_p, C.c_int32)
INT = C.CFUNCTYPE(C.c_int32, C.c_void_p)
RECNO = C.CFUNCTYPE(C.c_uint32, C.c_void_p)
GOTO = C.CFUNCTYPE(None, C.c_void_p, C.c_uint32)
FIELD_GET = C.CFUNCTYPE(VALUE, C.c_void_p, C.c_char_p)
FIELD_PUT = C.CFUNCTYPE(None, C.c_void_p, C.c_char_p, VALUE)
OPEN = C.CFUNCTYPE(C.c_void_p, C.c_void_p, VALUE)
ERROR = C.CFUNCTYPE(None, C.c_void_p, C.c_void_p)


class PxError(C.Structure):
    _fields_ = [("gen_code", C.c_int32), ("sub_code", C.c_int32), ("os_code", C.c_int32),
                ("subsystem", C.c_char_p), ("operation", C.c_char_p),
                ("description", C.c_char_p)]


class Ops(C.Structure):
    _fields_ = [("size", C.c_uint32), ("text", TEXT), ("set_order", SET_ORDER),
                ("seek", SEEK), ("locate", LOCATE), ("order_scope", SCOPE),
                ("go_top", VOID), ("skip", SKIP), ("eof", INT), ("recno", RECNO),
                ("go_to", GOTO), ("field_get", FIELD_GET), ("field_put", FIELD_PUT),
                ("append", INT), ("delete_record", INT), ("commit", VOID), ("close", VOID),
                ("release", VOID)]


RATES = {b"10 ": 10.0, b"22 ": 22.0, b"N1 ": 0.0}
state = {"pos": None, "opens": 0, "closes": 0, "order": None, "errors": 0, "args": None}


@OPEN
def iva_open(ctx, args):
    state["opens"] += 1
    state["args"] = lib.px_array_len(args)
    state["pos"] = None
    return 1  # any non-null instance pointer


@SET_ORDER
def iva_set_order(self, order):
    state["order"] = order
    return 1


@SEEK
def iva_seek(self, key):
    for code in sorted(RATES):
        if code.startswith(key):
            state["pos"] = code
            return 1
    state["pos"] = None
    return 0


@FIELD_GET
def iva_field_get(self, name):
    rate = RATES.get(state["pos"], 0.0) if name == b"ALIQUOTA" else 0.0
    return lib.px_value_float(rate)  # the library takes the value over


@VOID
def iva_close(self):
    state["closes"] += 1


@ERROR
def on_error(ctx, err):
    state["errors"] += 1
    state.setdefault("texts", []).append(C.cast(err, C.POINTER(PxError)).contents.description)


ops = Ops()
ops.size = C.sizeof(Ops)
ops.set_order = iva_set_order
ops.seek = iva_seek
ops.field_get = iva_field_get
ops.close = iva_close


def settings(n, operator=b"ROSSI"):
    arr = lib.px_value_array(n)
    for i in range(1, n + 1):
        v = lib.px_value_logic(0) if i in (1, 8, 9, 11, 12) else lib.px_value_string(b"", -1)
        lib.px_array_set(arr, i, v)
        lib.px_value_free(v)
    if n >= 4:
        v = lib.px_value_string(operator, -1)
        lib.px_array_set(arr, 4, v)
        lib.px_value_free(v)
    return arr


class CtypesHostTest(unittest.TestCase):
    def test_a_session(self):
        ntiml = C.c_int32.in_dll(lib, "nTimL")
        self.assertEqual(ntiml.value, 0, "nTimL before the first call")
        lib.px_set_error_handler(C.cast(on_error, C.c_void_p), None)
        lib.px_register_table_class(b"IVA", C.cast(iva_open, C.c_void_p), C.byref(ops), None)
        self.assertEqual(ntiml.value, 0, "registering starts nothing")

        arr = settings(12)
        lib.InitStd(arr)
        lib.px_value_free(arr)
        self.assertEqual(ntiml.value, 1, "nTimL after the first call")

        self.assertEqual(lib.IvaCod2Ali(b"22"), 22)
        self.assertEqual(lib.IvaCod2Ali(b"N1"), 0)
        self.assertEqual(lib.IvaCod2Ali(b"XX"), 0)
        self.assertEqual(state["opens"], 3)
        self.assertEqual(state["closes"], 3)
        self.assertEqual(state["args"], 3)
        self.assertEqual(state["order"], b"Cod_Iva")

        ntiml.value = 9
        self.assertEqual(C.c_int32.in_dll(lib, "nTimL").value, 9)

        short = lib.px_value_array(3)
        for i, v in enumerate([lib.px_value_string(b"DATI", -1), lib.px_value_logic(1),
                               lib.px_value_logic(0)], 1):
            lib.px_array_set(short, i, v)
            lib.px_value_free(v)
        lib.RinStd(short)  # too short: the array-bound error reaches the handler
        lib.px_value_free(short)
        self.assertEqual(state["errors"], 1, state.get("texts"))
        self.assertIn(b"Bound error", state["texts"][0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
