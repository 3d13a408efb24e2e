#ifndef XYZLABEL_ELEMENTS_H
#define XYZLABEL_ELEMENTS_H

#include "pdb_record_reader.h"

#include <string_view>

namespace xyzlabel {

// The atomic number that an element symbol names, in any letter case ("C",
// "cl", "CL"), with "D" and "T" naming hydrogen; 0 for anything else.
int element_number(std::string_view symbol);

// The element an XYZ atom line's first token names: an element symbol as
// element_number takes it, or an atomic number from 1 to 118. 0 for any
// other token ("X", "Bq", "C1", a label).
int xyz_element_number(std::string_view token);

// Whether an XYZ atom line and the atom record paired with it may be the
// same atom: false only when both name an element (the XYZ line's first
// token, the record's columns 77-78) and the elements differ, unless the
// token is the record's atom name in another letter case, as writers that
// put atom names in the element field give ("CA" for an alpha carbon).
namespace detail {
bool elements_agree_otherwise(std::string_view xyz_token, const pdb_atom_fields& fields);
}  // namespace detail
inline bool elements_agree(std::string_view xyz_token, const pdb_atom_fields& fields)
{
    // The common pair, one byte each and the same but for letter case, is
    // settled here: the same letter, or bytes that name no element.
    const std::string_view element = fields.element;
    if (xyz_token.size() == 1 && element.size() == 1 && ((xyz_token[0] ^ element[0]) & ~0x20) == 0)
        return true;
    return detail::elements_agree_otherwise(xyz_token, fields);
}

}  // namespace xyzlabel

#endif
