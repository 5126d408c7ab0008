/*
 * pelmarx.h - the one public interface of the pelmarx library.
 *
 * Conventions
 * -----------
 * - Plain C: usable from C, from C++ and from any foreign-function interface (a Python
 *   ctypes host works). On 32-bit Windows every function, and every callback the host
 *   hands over, uses the stdcall convention (PELMARX_CALL) and is exported under its
 *   undecorated name.
 * - Texts are byte strings in Windows-1252. Typed text arguments are NUL-terminated.
 *   A NULL text argument is read as the empty text.
 * - Dynamic values (PxValue) are opaque handles. The NULL handle is the empty value (type
 *   PX_NIL). A value handed to a function is borrowed: the function never keeps or frees
 *   it. A value returned by a function or by px_value_* constructors belongs to the
 *   caller, who releases it with px_value_free. No other memory allocated by the library
 *   outlives a call.
 * - Handles are checked: a handle is a slot of the library's handle table and the slot's
 *   generation, never an address. A handle that this library did not create, a value
 *   handle given for an object or the reverse, a freed handle and a second free are refused
 *   with a runtime error through the error handler, never dereferenced; a freed handle
 *   stays refused when its slot serves a new value.
 * - Nothing raises: errors of the runtime (a short array, a wrong handle, a failed
 *   conversion, memory exhausted) go to the process-wide error handler
 *   (px_set_error_handler); the function then returns its empty result (NULL, 0 or false).
 *   Every function below, exports and px_* alike, runs inside that one guard.
 * - Two groups of functions: the library's exports (InitStd ... NoAcro, and the exported
 *   variable nTimL), and the runtime's part (px_*). Calling a px_* function is not an
 *   entry into the library: it starts nothing. The first call of an export starts the
 *   library's runtime state.
 * - Threads: the library runs on the host's calling thread; call it from one thread at a
 *   time.
 */
#ifndef PELMARX_H
#define PELMARX_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header: major.minor.patch. The build refuses a header whose version
 * differs from the project's; px_version() answers the version of the library loaded. */
#define PELMARX_VERSION_MAJOR 1
#define PELMARX_VERSION_MINOR 0
#define PELMARX_VERSION_PATCH 0
#define PELMARX_VERSION "1.0.0"

#if defined(_WIN32)
#define PELMARX_CALL __stdcall
#if defined(PELMARX_BUILDING)
#define PELMARX_API /* the export list (pelmarx.def) names the exports */
#else
#define PELMARX_API __declspec(dllimport)
#endif
#else
#define PELMARX_CALL
#define PELMARX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------
 * Dynamic values
 * ------------------------------------------------------------------------------------- */

/* The eleven type tags of a dynamic value. */
typedef enum PxType {
  PX_NIL = 0,
  PX_INTEGER = 1,
  PX_DATE = 2,
  PX_FLOAT = 3,
  PX_ARRAY = 4,
  PX_OBJECT = 5,
  PX_STRING = 6,
  PX_LOGIC = 7,
  PX_CODEBLOCK = 8,
  PX_SYMBOL = 9,
  PX_POINTER = 10
} PxType;

typedef struct PxValue PxValue;   /* a dynamic value; NULL is the empty value */
typedef struct PxObject PxObject; /* a host object (table, article) */

/* Constructors: each returns a new value that the caller releases with px_value_free. */
PELMARX_API PxValue* PELMARX_CALL px_value_nil(void);
PELMARX_API PxValue* PELMARX_CALL px_value_integer(int64_t n);
PELMARX_API PxValue* PELMARX_CALL px_value_float(double x);
PELMARX_API PxValue* PELMARX_CALL px_value_logic(int32_t b);
/* A date as year, month, day; 0, 0, 0 gives the empty date. An impossible date gives the
 * empty date and a runtime error. */
PELMARX_API PxValue* PELMARX_CALL px_value_date(int32_t year, int32_t month, int32_t day);
/* A text of len bytes; len -1 takes bytes up to its NUL. A len that contradicts the bytes
 * (a NUL inside the first len bytes, or a negative len other than -1) gives the empty
 * text and a runtime error. */
PELMARX_API PxValue* PELMARX_CALL px_value_string(const char* bytes, int32_t len);
PELMARX_API PxValue* PELMARX_CALL px_value_symbol(const char* name);
PELMARX_API PxValue* PELMARX_CALL px_value_pointer(void* p);
/* An array of n empty elements (indexed from 1). More than PX_ARRAY_MAX elements is
 * refused with a runtime error (NULL). */
#define PX_ARRAY_MAX 16777216
PELMARX_API PxValue* PELMARX_CALL px_value_array(int32_t n);
/* A value referring to a host object; the object itself stays the host's. */
PELMARX_API PxValue* PELMARX_CALL px_value_object(PxObject* object);
/* A copy of any value (arrays are copied element by element). */
PELMARX_API PxValue* PELMARX_CALL px_value_copy(const PxValue* v);
/* Releases a value returned to the caller. NULL is accepted and ignored. */
PELMARX_API void PELMARX_CALL px_value_free(PxValue* v);

/* Readers: the value is borrowed. A reader of the wrong type answers 0, the empty text or
 * NULL, and raises nothing. */
PELMARX_API int32_t PELMARX_CALL px_value_type(const PxValue* v);
PELMARX_API int64_t PELMARX_CALL px_value_get_integer(const PxValue* v); /* also floats */
PELMARX_API double PELMARX_CALL px_value_get_float(const PxValue* v);    /* also integers */
PELMARX_API int32_t PELMARX_CALL px_value_get_logic(const PxValue* v);
/* The date as year*10000 + month*100 + day; 0 for the empty date. */
PELMARX_API int32_t PELMARX_CALL px_value_get_date(const PxValue* v);
/* The bytes of a text or symbol; *len (when not NULL) receives their count. The pointer
 * stays valid while the value lives and is not changed. Other types give "". */
PELMARX_API const char* PELMARX_CALL px_value_get_string(const PxValue* v, int32_t* len);
PELMARX_API void* PELMARX_CALL px_value_get_pointer(const PxValue* v);
/* Arrays, indexed from 1. px_array_get answers a new value holding the element (an
 * element that is an array is shared with it), which the caller releases; an index out of
 * bounds raises the array-bound error and answers NULL. px_array_set and px_array_push
 * store the item's value; an array item is shared, not copied (px_value_copy first for a
 * copy), so a store that would make an array contain itself, directly or through arrays
 * it holds, is refused with a runtime error and the array stays as it was. An array never
 * grows beyond PX_ARRAY_MAX elements. */
PELMARX_API int32_t PELMARX_CALL px_array_len(const PxValue* array);
PELMARX_API PxValue* PELMARX_CALL px_array_get(const PxValue* array, int32_t index);
PELMARX_API void PELMARX_CALL px_array_set(PxValue* array, int32_t index, const PxValue* item);
PELMARX_API void PELMARX_CALL px_array_push(PxValue* array, const PxValue* item);

/* ---------------------------------------------------------------------------------------
 * Host objects and host table classes
 *
 * A host object is a table (or an article) that the host implements with callbacks. The
 * library calls only the operations below; an operation whose callback is NULL reads as
 * blank (NULL, 0, false) and does nothing. Values returned by callbacks (text, field_get)
 * are new values that the library takes over and releases. Texts handed to callbacks are
 * borrowed for the call.
 * ------------------------------------------------------------------------------------- */

/* A predicate for locate: the host calls it once per record, with the record current;
 * it answers non-zero for a match. */
typedef int32_t(PELMARX_CALL* PxPredicate)(void* predicate_ctx);

typedef struct PxError PxError; /* below, with the error handler */

typedef struct PxObjectOps {
  uint32_t size; /* sizeof(PxObjectOps), so that later fields can be added */
  PxValue*(PELMARX_CALL* text)(void* self); /* the object's text form */
  int32_t(PELMARX_CALL* set_order)(void* self, const char* order);
  int32_t(PELMARX_CALL* seek)(void* self, const char* key);
  int32_t(PELMARX_CALL* locate)(void* self, PxPredicate predicate, void* predicate_ctx);
  void(PELMARX_CALL* order_scope)(void* self, int32_t which, const char* key); /* 0 top */
  void(PELMARX_CALL* go_top)(void* self);
  void(PELMARX_CALL* skip)(void* self, int32_t n);
  int32_t(PELMARX_CALL* eof)(void* self);
  uint32_t(PELMARX_CALL* recno)(void* self);
  void(PELMARX_CALL* go_to)(void* self, uint32_t record);
  PxValue*(PELMARX_CALL* field_get)(void* self, const char* name);
  void(PELMARX_CALL* field_put)(void* self, const char* name, const PxValue* value);
  int32_t(PELMARX_CALL* append)(void* self);
  int32_t(PELMARX_CALL* delete_record)(void* self);
  void(PELMARX_CALL* commit)(void* self);
  void(PELMARX_CALL* close)(void* self);
  /* Called when the library drops an object it opened through a table class. */
  void(PELMARX_CALL* release)(void* self);
  /* The table's own lock, shared between workstations (waits for it; non-zero when
   * held), and its release. The lock register holds it between the poll that finds a
   * record free and the commit of the new entry. A class without them gets no such
   * guarantee. */
  int32_t(PELMARX_CALL* lock_file)(void* self);
  void(PELMARX_CALL* unlock_file)(void* self);
  /* Optional, read when size reaches it: whether the latest operation on self failed.
   * Non-zero when it did, with *error filled in (texts owned by the host, valid until the
   * next call on self): gen_code PX_EG_OPEN (a file missing), PX_EG_READ, PX_EG_WRITE,
   * PX_EG_LOCK (a lock not had in time), PX_EG_CORRUPT or PX_EG_ARG; os_code; description
   * naming the file. The library asks after each call it makes; a failure counts as the
   * table's, and the lock register refuses a grant on a table that failed ("ARCHIVIO LOCK
   * NON DISPONIBILE"). A class without it is taken at its word. */
  int32_t(PELMARX_CALL* last_error)(void* self, PxError* error);
} PxObjectOps;

/* Wraps host callbacks into an object handle. ops is copied; self is the host's. The
 * caller releases the handle with px_object_free (after the last value referring to it
 * is no longer in use by a call). */
PELMARX_API PxObject* PELMARX_CALL px_object_new(const PxObjectOps* ops, void* self);
PELMARX_API void PELMARX_CALL px_object_free(PxObject* object);

/* Opens an instance of a table class: args is the array of open arguments (borrowed); it
 * answers the host's instance pointer, or NULL when the table could not be opened. */
typedef void*(PELMARX_CALL* PxTableOpen)(void* class_ctx, const PxValue* args);

/* Registers (or replaces) a host table class by name (compared without regard to case).
 * The library opens an instance for each use, calls ops on it, closes it with close and
 * drops it with release. Classes the host does not register are served by the library's
 * embedded driver over the data directory. */
PELMARX_API void PELMARX_CALL px_register_table_class(const char* name, PxTableOpen open,
                                                      const PxObjectOps* ops, void* class_ctx);
PELMARX_API void PELMARX_CALL px_unregister_table_class(const char* name);

/* ---------------------------------------------------------------------------------------
 * The runtime: error handling, settings of the conversions, debugger output
 * ------------------------------------------------------------------------------------- */

struct PxError {
  int32_t gen_code;        /* generic error code, see PX_EG_* */
  int32_t sub_code;        /* subsystem's own code */
  int32_t os_code;         /* operating-system error, 0 if none */
  const char* subsystem;   /* "BASE", "PXC" (C interface), "DBF" (table layer) */
  const char* operation;   /* what was attempted */
  const char* description; /* readable text */
};

enum {
  PX_EG_ARG = 1,      /* argument error (wrong type, null or foreign handle) */
  PX_EG_BOUND = 2,    /* array index out of bounds */
  PX_EG_OPEN = 21,    /* open error */
  PX_EG_READ = 22,    /* read error */
  PX_EG_WRITE = 24,   /* write error */
  PX_EG_LOCK = 33,    /* a lock not had in time */
  PX_EG_CORRUPT = 41, /* damaged file */
  PX_EG_INTERNAL = 99 /* unexpected failure inside the library */
};

/* The error handler receives each runtime error; the PxError and its texts live for the
 * call only. When an export is interrupted by an error, it returns its empty result once
 * the handler returns. */
typedef void(PELMARX_CALL* PxErrorHandler)(void* ctx, const PxError* error);
/* Installs the process-wide handler (NULL removes it). A host that installs one before
 * its first call into the library keeps its own date and number formats. */
PELMARX_API void PELMARX_CALL px_set_error_handler(PxErrorHandler handler, void* ctx);
PELMARX_API int32_t PELMARX_CALL px_error_handler_installed(void);

/* The version of the library loaded, "major.minor.patch" (the PELMARX_VERSION it was built
 * with): a static text, never NULL, not to be freed. */
PELMARX_API const char* PELMARX_CALL px_version(void);

/* Settings of the number-to-text conversion: decimals (2 at start), integer digits (10 at
 * start), the decimal separator ('.' at start). */
PELMARX_API void PELMARX_CALL px_set_decimals(int32_t decimals);
PELMARX_API int32_t PELMARX_CALL px_get_decimals(void);
PELMARX_API void PELMARX_CALL px_set_integer_digits(int32_t digits);
PELMARX_API int32_t PELMARX_CALL px_get_integer_digits(void);
PELMARX_API void PELMARX_CALL px_set_decimal_separator(char separator);
PELMARX_API char PELMARX_CALL px_get_decimal_separator(void);
/* The date format, a pattern of dd, mm and yyyy (or yy) with separators, for example
 * "dd/mm/yyyy"; the time separator (':' at start). An unusable pattern is refused with a
 * runtime error and the format stays. px_get_date_format copies the pattern into buf
 * (NUL-terminated, cut to size) and answers its length. */
PELMARX_API void PELMARX_CALL px_set_date_format(const char* pattern);
PELMARX_API int32_t PELMARX_CALL px_get_date_format(char* buf, int32_t size);
PELMARX_API void PELMARX_CALL px_set_time_separator(char separator);

/* Debugger output: on Windows the process's debugger channel; on Linux the file named by
 * the environment variable PELMARX_DEBUG_LOG, else standard error. A sink installed here
 * receives every line instead (NULL restores the default). */
typedef void(PELMARX_CALL* PxDebugSink)(void* ctx, const char* text);
PELMARX_API void PELMARX_CALL px_set_debug_sink(PxDebugSink sink, void* ctx);

/* ---------------------------------------------------------------------------------------
 * The library's exports
 * ------------------------------------------------------------------------------------- */

/* The default lock wait in seconds: 0 in the image, 1 after the first entry. The host
 * reads and writes it in place. */
PELMARX_API extern int32_t nTimL;

/* The class-initialisation entry: starts the library's runtime state, nothing else. */
PELMARX_API void PELMARX_CALL PelmarxClassInit(void);

/* Standard settings: settings is an array of 12 (InitStd) or 6 (RinStd) values. */
PELMARX_API void PELMARX_CALL InitStd(const PxValue* settings);
PELMARX_API void PELMARX_CALL RinStd(const PxValue* settings);

/* The VAT rate of a VAT code in the host's IVA table; 0 when the code is missing. */
PELMARX_API int32_t PELMARX_CALL IvaCod2Ali(const char* code);

/* ---- The lock register ------------------------------------------------------------
 * oTab is the host's table object (its text form names the table; its record number is
 * read when nRec is 0, and BMRec walks it). Texts answered are new values the caller
 * releases with px_value_free. */

/* Locks a record: "" when granted, the holder's name in capitals when held (also when the
 * record became free later in the wait), "DISCONNESSO" when the operator is not connected. */
PELMARX_API PxValue* PELMARX_CALL BRec(PxObject* oTab, uint32_t nRec, int32_t nTim,
                                       const char* cNota);
/* Gives back the operator's own lock of the record; answers 1. */
PELMARX_API int32_t PELMARX_CALL URec(PxObject* oTab, uint32_t nRec);
/* Locks every record of a table, or none; the answer as for BRec. */
PELMARX_API PxValue* PELMARX_CALL BMRec(PxObject* oTab, int32_t nTim, const char* cNota);
/* Locks a file (uArch: a text, or a value converted to text); 1 when granted. */
PELMARX_API int32_t PELMARX_CALL BFile(const PxValue* uArch, int32_t nTim, int32_t lAvviso,
                                       const char* cNota);
/* Gives back the operator's own file lock; answers 1. */
PELMARX_API int32_t PELMARX_CALL UFile(const PxValue* uArch);
/* Removes every entry of an operator from the register. */
PELMARX_API void PELMARX_CALL ACLock(const char* cOper, const char* cNota);
/* Operation logs: LogG appends "[date-time] operator - text" to the log of kind "e", "l",
 * "a" or "v"; LogCle trims the logs "l" and "a" to their last 500 lines. Both answer the
 * empty value (NULL, type PX_NIL): nothing to release. */
PELMARX_API PxValue* PELMARX_CALL LogG(const char* kind, const char* text);
PELMARX_API PxValue* PELMARX_CALL LogCle(void);
/* ---------------------------------------------------------------------------------------
 * Pricing: discounts, cost and price
 * ------------------------------------------------------------------------------------- */

/* The discount that applies to an article, from the host's discount table TSCONTI.
 * kind "V" is a sale (rows of the customer, then of its group when the group is not
 * blank); any other kind is a purchase (rows of the supplier). counterpart, supplier,
 * category, type and article go into the keys as passed (the group is padded to 30), so
 * they must have the widths of the table's key segments (30, 30, 25, 25 and the article
 * code's); a blank supplier, category or type always stands for its whole width of
 * blanks, and a blank article makes no article search. Answers a new array of two
 * elements that the caller frees with px_value_free: SCONTO and NSCONTO of the row that
 * applies, as the table stores them, or "" and the whole number 0 when none applies. */
PELMARX_API PxValue* PELMARX_CALL Sconto(const char* kind, const char* counterpart,
                                         const char* group, const char* supplier,
                                         const char* category, const char* type,
                                         const char* article);

/* Evaluates one article for one counterpart (the key of ANAGRAFI, order "Nome"); kind "V"
 * is a sale, any other kind a purchase. The article is
 *   - a value holding a host object (px_value_object) whose fields the library reads by
 *     name (field_get, also for "Listino" + the counterpart's list number);
 *   - NULL, NIL or any value that is neither an object nor a text: there is no article;
 *   - a text, for hosts that have no article objects: the article code, sought in the
 *     order "Codice" of the data directory's article table ARTICOLI; that record is then
 *     the article. Only a record whose code is the text itself, trailing blanks aside,
 *     is the article: a code that only begins another ("A" for "A001"), a code the table
 *     does not hold and a blank code are no article.
 * Answers a new array of six elements that the caller frees with px_value_free: the VAT
 * code that applies, the cost, the price (sale or purchase price), the two elements of
 * the discount pair (see Sconto) and the foreign flag (logic). Without an article the
 * VAT code is the counterpart's own, the amounts are 0 and the pair is "" and 0. */
PELMARX_API PxValue* PELMARX_CALL FCosto(const PxValue* article, const char* counterpart,
                                         const char* kind);

/* ---------------------------------------------------------------------------------------
 * Formatting: numbers and numeric codes as text
 * ------------------------------------------------------------------------------------- */

/* A number as text: "." between groups of three integer digits, "-" in front of a
 * negative value, the runtime's decimal separator before the decimals. decimals 9 asks
 * for the automatic choice by type: 5 gives 0, 0 gives 2 (lDecTipo0) or 0, 1 gives 2
 * (lDecTipo1) or 5, any other type 2; decimals from 10 to 99 write that many decimals,
 * above 99 they write 99. The value 0 gives "" unless show_zero is non-zero, then "0" or
 * "0," and the decimals' zeros (a fixed comma). NaN gives "NaN", infinities "Inf" and "-Inf"; an integer part wider than
 * the integer-digits setting is written whole. After a value other than 0 the decimals
 * setting (px_get_decimals) is 2. Answers a new text that the caller frees with
 * px_value_free. */
PELMARX_API PxValue* PELMARX_CALL NStr(double value, uint8_t type, uint8_t decimals,
                                       int32_t show_zero);

/* The next numeric code after code (a number written as text; no number counts as 0),
 * right-aligned with blanks in width characters when width > 0; a longer result is
 * returned whole. A next code of more than 15 digits gives 15 "*". Afterwards the
 * integer-digits setting (px_get_integer_digits) is 10. Answers a new text that the
 * caller frees with px_value_free. */
PELMARX_API PxValue* PELMARX_CALL Codice1(const char* code, int16_t width);

/* Standard message boxes. owner: the host window (a pointer or integer value holding it),
 * or NULL/NIL; text: the text (NIL shows an empty text). Warning, Error, StdMsg and NoAcro
 * answer the code of the button pressed (1 OK, 6 Yes, 7 No) as a new integer value that
 * the caller owns; Warning2 and Conferma answer the logic result: 1 when Yes (6) was
 * pressed, else 0. */
PELMARX_API PxValue* PELMARX_CALL Warning(const PxValue* owner, const PxValue* text);
PELMARX_API int32_t PELMARX_CALL Warning2(const PxValue* owner, const PxValue* text);
PELMARX_API int32_t PELMARX_CALL Conferma(const PxValue* owner, const PxValue* text);
PELMARX_API PxValue* PELMARX_CALL Error(const PxValue* owner, const PxValue* text);
PELMARX_API PxValue* PELMARX_CALL StdMsg(const PxValue* owner, const PxValue* text);
PELMARX_API PxValue* PELMARX_CALL NoAcro(const PxValue* owner);
/* A presenter of the message boxes instead of the platform's: it gets the owner value
 * (valid during the call only), caption, text and Windows message-box style and answers
 * the button code. NULL restores the platform's boxes. */
typedef int32_t(PELMARX_CALL* PxMessagePresenter)(void* ctx, const PxValue* owner,
                                                  const char* caption, const char* text,
                                                  uint32_t style);
PELMARX_API void PELMARX_CALL px_set_message_presenter(PxMessagePresenter presenter, void* ctx);

#ifdef __cplusplus
}
#endif

#endif /* PELMARX_H */
