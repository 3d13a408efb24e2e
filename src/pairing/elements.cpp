#include "pairing/elements.h"

#include "simd_masks.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace xyzlabel {

using simd::is_digit;

namespace {

// The elements by atomic number, 1 to 118, as their symbols are written.
constexpr std::string_view element_symbols[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
    "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
};
constexpr int heaviest_element = 118;
constexpr int hydrogen = 1;
static_assert(std::size(element_symbols) == heaviest_element);

// A symbol of one or two letters as an index: the first letter, and the
// second or none, letter case ignored.
constexpr std::size_t second_letters = 27;
constexpr std::size_t symbol_index(char first, char second)
{
    const auto letter = [](char c) { return static_cast<std::size_t>((c | 0x20) - 'a'); };
    return letter(first) * second_letters + (second == '\0' ? 0 : letter(second) + 1);
}

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The atomic number of every symbol, 0 for the letters that name none.
constexpr std::array<std::uint8_t, 26 * second_letters> element_table = [] {
    std::array<std::uint8_t, 26 * second_letters> table{};
    for (int number = 1; number <= heaviest_element; ++number) {
        const std::string_view symbol = element_symbols[number - 1];
        table[symbol_index(symbol[0], symbol.size() > 1 ? symbol[1] : '\0')] =
            static_cast<std::uint8_t>(number);
    }
    // Deuterium and tritium, as some files write hydrogen's isotopes.
    table[symbol_index('D', '\0')] = 1;
    table[symbol_index('T', '\0')] = 1;
    return table;
}();

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i], y = b[i];
        if (x != y && !(is_letter(x) && is_letter(y) && (x | 0x20) == (y | 0x20)))
            return false;
    }
    return true;
}

}  // namespace

int element_number(std::string_view symbol)
{
    if (symbol.empty() || symbol.size() > 2 || !is_letter(symbol[0]) ||
        (symbol.size() == 2 && !is_letter(symbol[1])))
        return 0;
    return element_table[symbol_index(symbol[0], symbol.size() == 2 ? symbol[1] : '\0')];
}

int xyz_element_number(std::string_view token)
{
    if (token.empty() || token.size() > 3 || !is_digit(token[0]))
        return element_number(token);
    int number = 0;
    for (const char c : token) {
        if (!is_digit(c))
            return 0;
        number = number * 10 + (c - '0');
    }
    return number <= heaviest_element ? number : 0;
}

bool detail::elements_agree_otherwise(std::string_view xyz_token, const atom_fields& fields)
{
    // The same letters, in any case, are the same element or none at all.
    if (equal_ignoring_case(xyz_token, fields.element))
        return true;
    // A number is not compared: it may be an atomic number or the index of
    // an atom type, which need not be the element's number.
    const int xyz = element_number(xyz_token);
    if (xyz == 0)
        return true;
    // The atom name, or its start, as writers that put atom names in the
    // element field give them ("CA" for an alpha carbon, "CD" for "CD1").
    const std::string_view name = fields.atom_name;
    if (xyz_token.size() <= name.size() && equal_ignoring_case(xyz_token, name.substr(0, xyz_token.size())))
        return true;
    if (const int record = element_number(fields.element); record != 0)
        return xyz == record;
    // No element columns, or columns that name no element (the digits of
    // a line number): the atom name stands in for them. Its leading digits
    // ("1HH3") are not part of the element; a name that does not go on with
    // a letter gives nothing to compare.
    std::size_t start = 0;
    while (start < name.size() && is_digit(name[start]))
        ++start;
    const std::string_view rest = name.substr(start);
    if (rest.empty() || !is_letter(rest[0]))
        return true;
    if (xyz_token.size() <= rest.size() && equal_ignoring_case(xyz_token, rest.substr(0, xyz_token.size())))
        return true;
    // Deuterium and tritium carry hydrogen's names ("HD1", "1HH3").
    return xyz == hydrogen && (rest[0] | 0x20) == 'h';
}

std::string_view element_symbol(int number)
{
    return number > 0 && number <= heaviest_element ? element_symbols[number - 1] : "X";
}

int pair_element_number(std::string_view xyz_token, const atom_fields& fields)
{
    if (const int number = element_number(fields.element); number != 0)
        return number;
    const int number = element_number(xyz_token);
    if (number != 0 && xyz_token.size() > 1 && equal_ignoring_case(xyz_token, fields.atom_name))
        return 0;
    return number;
}

std::string_view compared_element(const atom_fields& fields)
{
    return element_number(fields.element) != 0 ? fields.element : fields.atom_name;
}

}  // namespace xyzlabel
