# A minimal host in Python: hands over the settings, then asks for a VAT rate and an amount
# as text.   python3 docs/examples/host.py build/native/bin/libpelmarx.so build/demo/dati/
# (on Windows, a 32-bit Python with ctypes.WinDLL("pelmarx.dll"): the exports are stdcall)
import ctypes as C
import sys

lib = C.CDLL(sys.argv[1])
V = C.c_void_p  # a PxValue*
for name, res, args in [
    ("px_value_array", V, [C.c_int32]),
    ("px_value_string", V, [C.c_char_p, C.c_int32]),
    ("px_array_set", None, [V, C.c_int32, V]),
    ("px_value_free", None, [V]),
    ("px_value_get_string", C.c_char_p, [V, C.POINTER(C.c_int32)]),
    ("px_set_decimal_separator", None, [C.c_char]),
    ("InitStd", None, [V]),
    ("IvaCod2Ali", C.c_int32, [C.c_char_p]),
    ("NStr", V, [C.c_double, C.c_uint8, C.c_uint8, C.c_int32]),
]:
    f = getattr(lib, name)
    f.restype, f.argtypes = res, args

print("nTimL before the first call:", C.c_int32.in_dll(lib, "nTimL").value)
settings = lib.px_value_array(12)
for index, text in [(4, b"ROSSI"), (7, sys.argv[2].encode("cp1252"))]:
    v = lib.px_value_string(text, -1)
    lib.px_array_set(settings, index, v)  # stored as a value; v stays ours to free
    lib.px_value_free(v)
lib.InitStd(settings)
lib.px_value_free(settings)

print("VAT rate of code 22:", lib.IvaCod2Ali(b"22"))
lib.px_set_decimal_separator(b",")
amount = lib.NStr(1234.5, 0, 2, 0)
n = C.c_int32()
print("1234.5 as an amount:", lib.px_value_get_string(amount, C.byref(n))[: n.value].decode("cp1252"))
lib.px_value_free(amount)
