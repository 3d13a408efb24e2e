#ifndef XYZLABEL_PDB_COORDINATE_H
#define XYZLABEL_PDB_COORDINATE_H

#include <cstddef>
#include <string_view>

namespace xyzlabel {

// A coordinate column of an atom record is eight characters wide and holds a
// number as "%8.3f" writes it.
inline constexpr std::size_t pdb_coordinate_width = 8;

enum class coordinate_format {
    written,     // the eight characters are stored
    not_number,  // the token is not a decimal number
    too_wide,    // the rounded number needs more than eight characters
};

// Writes the decimal number `token` (an optional sign, digits with an
// optional full stop, an optional exponent: "-1.5", "1.50000", ".5",
// "1.5e-03", "1.5E+01") into `column` as "%8.3f" would, rounded to three
// decimals from its digits as written, ties away from zero, never through
// binary floating point: "1.2345" gives "   1.235" where a double would
// give 1.234. A negative number that rounds to zero keeps its sign, as
// "%8.3f" keeps it ("  -0.000"). From -999.999 to 9999.999 fits.
coordinate_format format_pdb_coordinate(std::string_view token, char (&column)[pdb_coordinate_width]);

}  // namespace xyzlabel

#endif
