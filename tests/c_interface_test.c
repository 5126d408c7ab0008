/* A host written in C: values, a table class of callbacks, the settings and a lookup,
 * through the public header only. */
#include <stdio.h>
#include <string.h>

#include "pelmarx.h"

static int passed = 0, failed = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (cond) {                                                          \
      ++passed;                                                          \
    } else {                                                             \
      ++failed;                                                          \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                    \
  } while (0)

/* An IVA table of three rows, ordered by code. */
typedef struct {
  int current; /* 0-based, 3 = end of file */
  int closed;
} IvaCursor;
static const char* codes[] = {"10 ", "22 ", "N1 "};
static const int rates[] = {10, 22, 0};
static IvaCursor cursor;
static int opens = 0, closes = 0, errors = 0;

static void* PELMARX_CALL iva_open(void* ctx, const PxValue* args) {
  (void)ctx;
  if (px_array_len(args) != 3) return NULL;
  ++opens;
  cursor.current = 3;
  cursor.closed = 0;
  return &cursor;
}
static int32_t PELMARX_CALL iva_set_order(void* self, const char* order) {
  (void)self;
  return strcmp(order, "Cod_Iva") == 0;
}
static int32_t PELMARX_CALL iva_seek(void* self, const char* key) {
  IvaCursor* c = (IvaCursor*)self;
  int i;
  for (i = 0; i < 3; ++i) {
    if (strncmp(codes[i], key, strlen(key)) == 0) {
      c->current = i;
      return 1;
    }
  }
  c->current = 3;
  return 0;
}
static int32_t PELMARX_CALL iva_eof(void* self) {
  return ((IvaCursor*)self)->current >= 3;
}
static PxValue* PELMARX_CALL iva_field_get(void* self, const char* name) {
  IvaCursor* c = (IvaCursor*)self;
  if (strcmp(name, "ALIQUOTA") != 0) return NULL;
  return px_value_float(c->current < 3 ? rates[c->current] : 0);
}
static PxValue* PELMARX_CALL iva_text(void* self) {
  (void)self;
  return px_value_string("IVA", -1);
}
static void PELMARX_CALL iva_close(void* self) {
  ((IvaCursor*)self)->closed = 1;
  ++closes;
}
/* The host's presenter of the message boxes: answers Yes (6) for the yes/no boxes the
 * first time, No (7) the second time, OK (1) for the others; keeps the last caption. */
static int questions = 0;
static char last_caption[32];
static uint32_t last_style = 0;
static int32_t PELMARX_CALL present(void* ctx, const PxValue* owner, const char* caption,
                                    const char* text, uint32_t style) {
  (void)ctx;
  (void)owner;
  (void)text;
  strncpy(last_caption, caption, sizeof last_caption - 1);
  last_style = style;
  if ((style & 0x0F) == 4) return ++questions % 2 == 1 ? 6 : 7;
  return 1;
}

static int32_t last_gen_code = 0, last_sub_code = 0;
static void PELMARX_CALL on_error(void* ctx, const PxError* e) {
  (void)ctx;
  last_gen_code = e->gen_code;
  last_sub_code = e->sub_code;
  ++errors;
}

/* The probes of the conventions: each misuse is refused through the error handler (one
 * call of it, an argument error), answers the empty result and crashes nothing. */
static void probes(void) {
  int before = errors;
  PxValue* a;
  PxValue* b;
  PxValue* x;
  PxValue* y;
  PxValue* copy;

  /* A huge array: refused before anything is allocated. */
  CHECK(px_value_array(0x7fffffff) == NULL);
  CHECK(errors == before + 1 && last_gen_code == PX_EG_ARG);

  /* A stale handle: freed, then new values made; the old handle reads nothing. */
  x = px_value_integer(41);
  px_value_free(x);
  y = px_value_integer(42);
  CHECK(px_value_get_integer(x) == 0);
  CHECK(errors == before + 2 && last_gen_code == PX_EG_ARG);
  CHECK(px_value_get_integer(y) == 42);

  /* A double free: refused, and the value that took the slot lives on. */
  px_value_free(x);
  CHECK(errors == before + 3 && last_gen_code == PX_EG_ARG);
  CHECK(px_value_get_integer(y) == 42 && errors == before + 3);
  px_value_free(y);

  /* An array that would contain itself, directly or through another: refused. */
  a = px_value_array(1);
  b = px_value_array(0);
  px_array_set(a, 1, a);
  CHECK(errors == before + 4 && last_sub_code != 0);
  px_array_push(b, a); /* b holds a: fine */
  px_array_push(a, b); /* a would hold itself through b */
  CHECK(errors == before + 5 && px_array_len(a) == 1);
  copy = px_value_copy(a);
  CHECK(px_array_len(copy) == 1 && errors == before + 5);
  px_value_free(copy);
  px_value_free(b);
  px_value_free(a);

  /* A value handle given as a host object, an object handle given as a value. */
  CHECK(px_value_object((PxObject*)px_value_nil()) == NULL);
  CHECK(errors == before + 6);
}

int main(void) {
  PxObjectOps ops;
  PxValue* settings;
  PxValue* v;
  int i;

  CHECK(nTimL == 0); /* nothing of the library has run yet */
  px_set_error_handler(on_error, NULL);

  /* The header, the library and the build say the same version. */
  CHECK(strcmp(px_version(), PELMARX_VERSION) == 0);
  CHECK(strcmp(PELMARX_VERSION, PX_PROJECT_VERSION) == 0);

  memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.text = iva_text;
  ops.set_order = iva_set_order;
  ops.seek = iva_seek;
  ops.eof = iva_eof;
  ops.field_get = iva_field_get;
  ops.close = iva_close;
  px_register_table_class("IVA", iva_open, &ops, NULL);
  CHECK(nTimL == 0); /* the runtime's part starts nothing */

  settings = px_value_array(12);
  for (i = 1; i <= 12; ++i) {
    v = (i == 1 || i == 8 || i == 9 || i == 11 || i == 12) ? px_value_logic(0)
                                                           : px_value_string("", -1);
    px_array_set(settings, i, v);
    px_value_free(v);
  }
  v = px_value_string("ROSSI", -1);
  px_array_set(settings, 4, v);
  px_value_free(v);
  InitStd(settings);
  CHECK(nTimL == 1);
  CHECK(errors == 0);

  CHECK(IvaCod2Ali("22") == 22);
  CHECK(IvaCod2Ali("10") == 10);
  CHECK(IvaCod2Ali("99") == 0);
  CHECK(opens == 3 && closes == 3);

  nTimL = 4; /* the host writes the variable in place */
  CHECK(nTimL == 4);

  InitStd(NULL); /* not an array: an error, and the call returns */
  CHECK(errors == 1);
  InitStd((const PxValue*)&cursor); /* a foreign handle: refused, never read */
  CHECK(errors == 2);
  px_value_free(settings);
  settings = px_value_array(3); /* too short: the array-bound error at element 4 */
  InitStd(settings);
  CHECK(errors == 3);
  px_value_free(settings);

  /* The message boxes through the host's presenter: the yes/no boxes answer logic values,
   * the others the code of the button as an integer value. */
  px_set_message_presenter(present, NULL);
  v = px_value_string("Confermi? \xE0", -1);
  CHECK(Warning2(NULL, v) == 1 && last_style == 52);
  CHECK(Warning2(NULL, v) == 0);
  CHECK(Conferma(NULL, v) == 1 && last_style == 36);
  CHECK(Conferma(NULL, v) == 0);
  {
    PxValue* code = Error(NULL, v);
    CHECK(px_value_type(code) == PX_INTEGER && px_value_get_integer(code) == 1);
    CHECK(strcmp(last_caption, "ATTENZIONE") == 0 && last_style == 16);
    px_value_free(code);
    code = NoAcro(NULL);
    CHECK(px_value_get_integer(code) == 1 && last_style == 48);
    px_value_free(code);
  }
  px_value_free(v);
  px_set_message_presenter(NULL, NULL);

  /* The operation logs answer the empty value. */
  CHECK(LogCle() == NULL);
  CHECK(errors == 3);

  errors = 0;
  probes();

  printf("c_interface_test: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
