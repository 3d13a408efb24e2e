#ifndef XYZLABEL_ELEMENTS_H
#define XYZLABEL_ELEMENTS_H

#include "pairing/records.h"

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
// same atom. The XYZ line's first token agrees with the record when:
// - it is no element symbol (element_number gives 0): "X", "Bq", "C1", or a
//   number, which may be an atomic number or an atom type index as LAMMPS
//   writes them, and so is never compared;
// - it is the record's atom name, or the start of it ("CD" for "CD1"), in
//   any letter case;
// - the record's element columns (columns 77-78) name an element, and it is
//   the same;
// - the record's element columns name none (blank, missing, or digits and
//   other text, such as the line number older entries keep in columns
//   73-80), and its atom name, past any leading digits and in any letter
//   case, starts with the token ("H" with "1HH3", "Ca" with "CA"), or with
//   H where the token is hydrogen's ("D" and "T" with "HD1"), or starts
//   with no letter at all.
namespace detail {
bool elements_agree_otherwise(std::string_view xyz_token, const atom_fields& fields);
}  // namespace detail
inline bool elements_agree(std::string_view xyz_token, const atom_fields& fields)
{
    // The common pair, one byte each and the same but for letter case, is
    // settled here: the same letter, or bytes that name no element. So is
    // a one-byte token that is the first of the atom name's.
    const std::string_view element = fields.element;
    if (xyz_token.size() == 1) {
        if (element.size() == 1 && ((xyz_token[0] ^ element[0]) & ~0x20) == 0)
            return true;
        if (!fields.atom_name.empty() && ((xyz_token[0] ^ fields.atom_name[0]) & ~0x20) == 0)
            return true;
    }
    return detail::elements_agree_otherwise(xyz_token, fields);
}

// The symbol of the element of atomic number `number` as it is written
// ("C", "Cl"), and "X", the symbol of no element, for 0.
std::string_view element_symbol(int number);

// The element of a pair as the files name it, for a writer that gives every
// atom an element: the record's element columns where they name one;
// otherwise the XYZ token where it is an element symbol (element_number),
// but for a token of two letters or more that is the record's whole atom
// name, as files that put atom names where the element goes give ("CA",
// an alpha carbon and no calcium); 0 for any other pair. A number is not
// taken for an atomic number: it may be an atom type's index.
int pair_element_number(std::string_view xyz_token, const atom_fields& fields);

// What elements_agree compared the XYZ token with, as the mismatch message
// names it: the record's element columns where they name an element, its
// atom name where they do not.
std::string_view compared_element(const atom_fields& fields);

}  // namespace xyzlabel

#endif
