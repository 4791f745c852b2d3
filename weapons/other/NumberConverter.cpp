/*
 * Spells an integer as sprite tags in digit order, so 407 becomes three tags holding 4, 0 and 7.
 */
#include "weapons/other/NumberConverter.h"

namespace rd {

std::string NumberConverter::ConvertNumberToString(int num) {
    const std::string digits = std::to_string(num);
    std::string out;
    for (char c : digits) {
        if (c == '-' || c == '+') continue;
        out += "<sprite=";
        out += c;
        out += '>';
    }
    return out;
}

}  // namespace rd
