#ifndef XYZLABEL_FUZZ_PDB_LINE_MODEL_H
#define XYZLABEL_FUZZ_PDB_LINE_MODEL_H

// A plain model of how the program reads a PDB line, for the fuzz targets:
// written for clarity, from the documented rules, with the C library's sscanf
// as the white-space scanner.

#include "formats/pdb/pdb_record_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel::fuzz_model {

// sscanf with "%*s %*d %s %s %s %s" over the line up to its first NUL; a
// stored token over 99 characters makes the line malformed.
inline bool scan_tokens(std::string_view line, std::string (&fields)[4])
{
    const std::string text(line.substr(0, line.find('\0')));
    const std::size_t room = text.size() + 1;
    std::vector<char> a(room, '\0'), b(room, '\0'), c(room, '\0'), d(room, '\0');
    const int count =
        std::sscanf(text.c_str(), "%*s %*d %s %s %s %s", a.data(), b.data(), c.data(), d.data());
    if (count != 4)
        return false;
    fields[0] = a.data();  // atom name
    fields[1] = b.data();  // residue name
    fields[2] = c.data();  // chain identifier
    fields[3] = d.data();  // residue sequence number
    for (const std::string& f : fields) {
        if (f.size() > max_field_length)
            return false;
    }
    return true;
}

inline std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

inline bool all_digits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Eight characters as "%8.3f" writes a number: blanks, then an optional
// minus, then at least one digit, a full stop and three digits.
inline bool is_coordinate(std::string_view text)
{
    if (text.size() != 8 || text[4] != '.' || !all_digits(text.substr(5)))
        return false;
    std::string_view whole = text.substr(0, 4);
    while (!whole.empty() && whole.front() == ' ')
        whole.remove_prefix(1);
    if (!whole.empty() && whole.front() == '-')
        whole.remove_prefix(1);
    return !whole.empty() && all_digits(whole);
}

// Eight characters holding a decimal number right-aligned: blanks, then an
// optional sign (- or +), then digits, a full stop and digits, with at
// least one digit, up to the last character.
inline bool is_decimal(std::string_view text)
{
    if (text.size() != 8)
        return false;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    std::string_view number = text.substr(start);
    if (number.front() == '-' || number.front() == '+')
        number.remove_prefix(1);
    const std::size_t stop = number.find('.');
    if (stop == std::string_view::npos || number.size() < 2)
        return false;
    return all_digits(number.substr(0, stop)) && all_digits(number.substr(stop + 1));
}

inline bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline std::string first_token(std::string_view text)
{
    char token[512] = {};
    // Leading white space of any length, then at most 500 bytes.
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && is_white(text.front()))
        text.remove_prefix(1);
    const std::string copy(text.substr(0, 500));
    if (std::sscanf(copy.c_str(), "%500s", token) != 1)
        return {};
    return token;
}

// The element symbols, in upper case, by atomic number from 1.
inline int element_of(std::string symbol)
{
    static const std::vector<std::string> symbols = {
        "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI", "P",
        "S",  "CL", "AR", "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN",
        "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU", "RH",
        "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I",  "XE", "CS", "BA", "LA", "CE", "PR", "ND",
        "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA", "W",  "RE",
        "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH",
        "PA", "U",  "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR", "RF", "DB",
        "SG", "BH", "HS", "MT", "DS", "RG", "CN", "NH", "FL", "MC", "LV", "TS", "OG"};
    for (char& c : symbol) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (symbol == "D" || symbol == "T")
        return 1;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] == symbol)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

inline std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

inline bool starts_with_ignoring_case(const std::string& text, const std::string& start)
{
    return upper(text).starts_with(upper(start));
}

// Whether an XYZ line's first token and a record (its atom name, its
// element columns) may be the same atom.
inline bool elements_agree(const std::string& token, const std::string& atom_name, const std::string& element)
{
    if (upper(token) == upper(element))
        return true;
    // A number is never a disagreement; nor is a token that names no element.
    const int xyz = element_of(token);
    if (xyz == 0)
        return true;
    if (starts_with_ignoring_case(atom_name, token))
        return true;
    if (element_of(element) != 0)
        return xyz == element_of(element);
    // No element columns, or columns that name no element: the atom name
    // past its leading digits, which a hydrogen isotope (D, T) agrees with
    // where it starts with H.
    const std::string rest = atom_name.substr(std::min(atom_name.find_first_not_of("0123456789"), atom_name.size()));
    const bool letter = !rest.empty() && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    return !letter || starts_with_ignoring_case(rest, token) || (xyz == 1 && starts_with_ignoring_case(rest, "H"));
}

// What the mismatch message names as the record's side: the element
// columns where they name an element, or else the atom name.
inline std::string compared_with(const std::string& atom_name, const std::string& element)
{
    return element_of(element) != 0 ? element : atom_name;
}

// `fields` are the atom name, residue name, chain and residue number;
// `element` the element columns of a fixed-column record, blanks removed;
// `coordinates_at` where its x coordinate starts (npos for a record read as
// tokens), `segment` its columns 73-76, moved as the coordinates are,
// without white space around them.
inline pdb_line_kind read_line(std::string_view line, std::string (&fields)[4], std::string& element,
                               std::size_t& coordinates_at, std::string& segment)
{
    element.clear();
    segment.clear();
    coordinates_at = std::string_view::npos;
    std::string_view text = line;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    const std::string_view before_nul = text.substr(0, text.find('\0'));

    // Columns moved right by a serial of more than five digits from column 7.
    const std::string_view record = before_nul.substr(0, 6);
    const bool atom_name = record == "ATOM  " || record == "HETATM";
    const auto fixed_columns = [&](std::size_t shift, bool (*is_number)(std::string_view)) {
        if (before_nul.size() < 54 + shift || !atom_name || !is_number(before_nul.substr(30 + shift, 8)) ||
            !is_number(before_nul.substr(38 + shift, 8)) || !is_number(before_nul.substr(46 + shift, 8)))
            return false;
        fields[0] = trimmed(before_nul.substr(12 + shift, 4));
        fields[1] = trimmed(before_nul.substr(17 + shift, 4));
        fields[2] = trimmed(before_nul.substr(21 + shift, 1));
        fields[3] = trimmed(before_nul.substr(22 + shift, 5));
        if (text.size() > 76 + shift)
            element = trimmed(text.substr(76 + shift, 2));
        coordinates_at = 30 + shift;
        std::string_view columns = line.substr(std::min(72 + shift, line.size()), 4);
        while (!columns.empty() && is_white(columns.front()))
            columns.remove_prefix(1);
        while (!columns.empty() && is_white(columns.back()))
            columns.remove_suffix(1);
        segment = std::string(columns);
        return true;
    };
    // Numbers as "%8.3f" writes them in the columns unmoved; any decimal
    // numbers in the columns moved as the serial says.
    if (fixed_columns(0, is_coordinate))
        return pdb_line_kind::atom;
    std::size_t digits = 0;
    while (6 + digits < before_nul.size() && before_nul[6 + digits] >= '0' && before_nul[6 + digits] <= '9')
        ++digits;
    if (fixed_columns(digits > 5 ? digits - 5 : 0, is_decimal))
        return pdb_line_kind::atom;

    // The record name: six characters after leading white space, up to white
    // space.
    std::string name;
    std::size_t at = 0;
    while (at < before_nul.size() && is_white(before_nul[at]))
        ++at;
    for (std::size_t i = at; i < before_nul.size() && i < at + 6 && !is_white(before_nul[i]); ++i)
        name += before_nul[i];
    static const std::set<std::string> others = {
        "HEADER", "OBSLTE", "TITLE",  "SPLIT",  "CAVEAT", "COMPND", "SOURCE", "KEYWDS",
        "EXPDTA", "NUMMDL", "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL",   "REMARK",
        "DBREF",  "DBREF1", "DBREF2", "SEQADV", "SEQRES", "MODRES", "HET",    "HETNAM",
        "HETSYN", "FORMUL", "HELIX",  "SHEET",  "SSBOND", "LINK",   "CISPEP", "SITE",
        "CRYST1", "ORIGX1", "ORIGX2", "ORIGX3", "SCALE1", "SCALE2", "SCALE3", "MTRIX1",
        "MTRIX2", "MTRIX3", "MODEL",  "ANISOU", "SIGATM", "SIGUIJ", "TER",    "CONECT",
        "MASTER", "FTNOTE", "HYDBND", "SLTBRG", "TURN",   "TVECT",  "USER"};
    if (name == "END" || name == "ENDMDL")
        return pdb_line_kind::end_of_atoms;
    if (others.count(name) != 0)
        return pdb_line_kind::passed_over;
    // A line of white space alone (a NUL byte is none).
    if (std::all_of(line.begin(), line.end(), is_white))
        return pdb_line_kind::passed_over;

    if (!scan_tokens(line, fields))
        return pdb_line_kind::malformed;
    const std::string first = first_token(line);
    if ((first == "ATOM" || first == "HETATM") && fields[3].find('.') != std::string::npos) {
        fields[3] = fields[2];
        fields[2].clear();
    }
    return pdb_line_kind::atom;
}

}  // namespace xyzlabel::fuzz_model

#endif
