// The VAT rate of a VAT code, looked up in the host's VAT table IVA.
#pragma once

#include <cstdint>
#include <string_view>

namespace px::pricing {

// Opens IVA (shared, read-only), seeks the code exactly as given in the order "Cod_Iva",
// reads ALIQUOTA as a whole number (cut toward zero) and closes the table. A code missing
// from the table gives 0.
int32_t ivaCod2Ali(std::string_view code);

}  // namespace px::pricing
