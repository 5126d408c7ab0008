/* A minimal host: hands over the settings, then asks for a VAT rate and an amount as text.
 * Linux:   cc -I include docs/examples/host.c -L build/native/bin -lpelmarx \
 *            -Wl,-rpath,"$PWD/build/native/bin" -o host && ./host build/demo/dati/
 *          (the rpath is absolute: host finds the library from any working directory)
 * Windows: link against the import library of pelmarx.dll (i686-w64-mingw32-gcc). */
#include <stdio.h>

#include "pelmarx.h"

int main(int argc, char** argv) {
  const char* data = argc > 1 ? argv[1] : "S:\\VESK\\DATI\\"; /* ends with its separator */
  PxValue* settings = px_value_array(12);                     /* elements 1..12 */
  PxValue* user = px_value_string("ROSSI", -1);
  PxValue* dir = px_value_string(data, -1);
  px_array_set(settings, 4, user); /* cUtente, the operator (stored as a value) */
  px_array_set(settings, 7, dir);  /* cDirDati, the data directory */
  px_value_free(user);
  px_value_free(dir);
  InitStd(settings);
  px_value_free(settings);

  printf("VAT rate of code 22: %d\n", IvaCod2Ali("22"));

  px_set_decimal_separator(',');
  PxValue* amount = NStr(1234.5, 0, 2, 0);
  int32_t len = 0;
  const char* text = px_value_get_string(amount, &len); /* borrowed, Windows-1252 */
  printf("1234.5 as an amount: %.*s\n", (int)len, text);
  px_value_free(amount);
  return 0;
}
