#include "line_formats.h"

#include "output_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define XYZLABEL_HAVE_SSE2 1
#endif

namespace xyzlabel {

namespace {

// The C library's white space in the "C" locale.
constexpr std::array<bool, 256> white_space_table = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = true;
    return table;
}();

// Bytes that end a token: white space, and the NUL that ends the line.
constexpr std::array<bool, 256> token_end_table = [] {
    std::array<bool, 256> table = white_space_table;
    table[0] = true;
    return table;
}();

bool is_white_space(char c) { return white_space_table[static_cast<unsigned char>(c)]; }
bool ends_token(char c) { return token_end_table[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool at_line_end(const char* p, const char* end) { return p == end || *p == '\0'; }

// The block compose_atom_label copies a field in, when the line allows.
constexpr std::size_t block_copy = 16;

const char* skip_white_space(const char* p, const char* end)
{
    while (p != end && is_white_space(*p))
        ++p;
    return p;
}

const char* skip_token(const char* p, const char* end)
{
    while (p != end && !ends_token(*p))
        ++p;
    return p;
}

// An optional sign directly followed by one or more digits; the integer
// ends at the first byte that is not a digit. nullptr when there is none.
const char* skip_integer(const char* p, const char* end)
{
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    if (p == end || !is_digit(*p))
        return nullptr;
    while (p != end && is_digit(*p))
        ++p;
    return p;
}

// The scanning rule one byte at a time, for any line.
int scan_bytewise(std::string_view line, pdb_atom_fields& fields)
{
    const char* const end = line.data() + line.size();
    const char* p = skip_white_space(line.data(), end);
    if (at_line_end(p, end))
        return -1;
    p = skip_white_space(skip_token(p, end), end);
    p = skip_integer(p, end);
    if (p == nullptr)
        return 0;

    std::string_view* const slots[] = {&fields.atom_name, &fields.residue_name,
                                       &fields.chain_id, &fields.residue_seq};
    int stored = 0;
    for (std::string_view* slot : slots) {
        p = skip_white_space(p, end);
        if (at_line_end(p, end))
            break;
        const char* const start = p;
        p = skip_token(p, end);
        const auto length = static_cast<std::size_t>(p - start);
        if (length > max_field_length)
            break;
        *slot = std::string_view(start, length);
        ++stored;
    }
    return stored;
}

#ifdef XYZLABEL_HAVE_SSE2

// The same rule for the common case, a line whose first six tokens lie
// within its first 32 bytes with no NUL among them. Each kind of byte is
// found as a bit mask (bit i for byte i) and the token boundaries are read
// off the masks, without a branch per byte. Any other line is left to the
// bytewise scan.
constexpr std::size_t window = 32;
constexpr int scan_undecided = -2;

std::uint32_t mask_of(__m128i low, __m128i high)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
}

// True lanes for bytes in [first, first + span], compared without sign.
__m128i in_range(__m128i bytes, char first, char span)
{
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
}

// Position of the lowest set bit of a mask that has one, which is then
// cleared.
std::size_t take_lowest(std::uint32_t& mask)
{
#if defined(__GNUC__)
    const auto position = static_cast<std::size_t>(__builtin_ctz(mask));
#else
    const auto position = static_cast<std::size_t>(std::countr_zero(mask));
#endif
    mask &= mask - 1;
    return position;
}

// Bit i set for each of the 32 bytes at `text` that is white space, NUL or
// a digit.
struct window_masks {
    std::uint32_t white;
    std::uint32_t nul;
    std::uint32_t digits;
};

window_masks classify_window(const char* text)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    const auto white = [](__m128i bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                            in_range(bytes, '\t', '\r' - '\t'));
    };
    const auto nul = [](__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_setzero_si128()); };
    const auto digits = [](__m128i bytes) { return in_range(bytes, '0', 9); };
    return {mask_of(white(low), white(high)), mask_of(nul(low), nul(high)),
            mask_of(digits(low), digits(high))};
}

int scan_window(std::string_view line, pdb_atom_fields& fields)
{
    const char* const text = line.data();
    const window_masks masks = classify_window(text);
    if (masks.nul != 0)
        return scan_undecided;
    const std::uint32_t token_bytes = ~masks.white;
    std::uint32_t starts = token_bytes & ~(token_bytes << 1);
    std::uint32_t ends = ~token_bytes & (token_bytes << 1);  // the byte after each token
    // Six tokens must end within the window; the first, the record name,
    // is skipped. Token k is then [start[k], end[k]).
    std::uint32_t sixth = ends;
    for (int k = 0; k < 5; ++k)
        sixth &= sixth - 1;
    if (sixth == 0)
        return scan_undecided;
    starts &= starts - 1;
    ends &= ends - 1;
    std::size_t start[6], end[6];
    for (int k = 1; k < 6; ++k) {
        start[k] = take_lowest(starts);
        end[k] = take_lowest(ends);
    }

    // The second token must be an integer, an optional sign and digits, and
    // is read whole when it is one; an integer that runs straight into more
    // token bytes is left to the bytewise scan.
    const std::size_t p = start[1] + (text[start[1]] == '+' || text[start[1]] == '-');
    if ((masks.digits >> p & 1) == 0)
        return 0;
    if (static_cast<std::size_t>(std::countr_one(masks.digits >> p)) != end[1] - p)
        return scan_undecided;

    fields.atom_name = std::string_view(text + start[2], end[2] - start[2]);
    fields.residue_name = std::string_view(text + start[3], end[3] - start[3]);
    fields.chain_id = std::string_view(text + start[4], end[4] - start[4]);
    fields.residue_seq = std::string_view(text + start[5], end[5] - start[5]);
    // Every field starts before byte 32; from byte 48 on the line has room
    // for a 16-byte read from any of them.
    fields.short_fields_in_long_line =
        line.size() >= window + block_copy &&
        std::max({end[2] - start[2], end[3] - start[3], end[4] - start[4], end[5] - start[5]}) <=
            block_copy;
    return pdb_record_fields;
}

#endif

}  // namespace

int parse_pdb_atom_line(std::string_view line, pdb_atom_fields& fields)
{
    fields.short_fields_in_long_line = false;
#ifdef XYZLABEL_HAVE_SSE2
    if (line.size() >= window) {
        if (const int stored = scan_window(line, fields); stored != scan_undecided)
            return stored;
    }
#endif
    return scan_bytewise(line, fields);
}

namespace {

// The standard record names of the PDB format other than ATOM and HETATM,
// older ones still found in archived entries included, sorted; END and
// ENDMDL are among them and end the atom records.
constexpr std::string_view other_record_names[] = {
    "ANISOU", "AUTHOR", "CAVEAT", "CISPEP", "COMPND", "CONECT", "CRYST1", "DBREF",  "DBREF1",
    "DBREF2", "END",    "ENDMDL", "EXPDTA", "FORMUL", "FTNOTE", "HEADER", "HELIX",  "HET",
    "HETNAM", "HETSYN", "HYDBND", "JRNL",   "KEYWDS", "LINK",   "MASTER", "MDLTYP", "MODEL",
    "MODRES", "MTRIX1", "MTRIX2", "MTRIX3", "NUMMDL", "OBSLTE", "ORIGX1", "ORIGX2", "ORIGX3",
    "REMARK", "REVDAT", "SCALE1", "SCALE2", "SCALE3", "SEQADV", "SEQRES", "SHEET",  "SIGATM",
    "SIGUIJ", "SITE",   "SLTBRG", "SOURCE", "SPLIT",  "SPRSDE", "SSBOND", "TER",    "TITLE",
    "TURN",   "TVECT",
};
static_assert(std::ranges::is_sorted(other_record_names));

// Columns 1-6 up to the line end (a line feed or a NUL byte), without
// trailing blanks.
std::string_view record_name(std::string_view line)
{
    std::string_view name = line.substr(0, 6);
    name = name.substr(0, std::min(name.find('\n'), name.find('\0')));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name;
}

// Columns 31-54 hold x, y and z as "%8.3f" writes them.
constexpr std::size_t fixed_record_length = 54;
constexpr std::size_t coordinates_offset = 30;
constexpr std::size_t coordinate_width = 8;

bool has_atom_record_name(const char* text)
{
    return std::memcmp(text, "ATOM  ", 6) == 0 || std::memcmp(text, "HETATM", 6) == 0;
}

// Blanks, an optional minus, one or more digits, a full stop and three
// digits, in eight characters.
bool is_fixed_column_coordinate(const char* text)
{
    if (text[4] != '.' || !is_digit(text[3]) || !is_digit(text[5]) || !is_digit(text[6]) ||
        !is_digit(text[7]))
        return false;
    std::size_t at = 0;
    while (at < 3 && text[at] == ' ')
        ++at;
    if (at < 3 && text[at] == '-')
        ++at;
    while (at < 3 && is_digit(text[at]))
        ++at;
    return at == 3;
}

// Columns [first, first + width) of a fixed-column record, counted from 1,
// without leading and trailing blanks.
std::string_view column_field(std::string_view line, std::size_t first, std::size_t width)
{
    std::string_view field = line.substr(first - 1, width);
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

// Columns 77-78, as far as the line reaches, without blanks: the element
// the record gives, when it gives one.
std::string_view element_columns(std::string_view line)
{
    constexpr std::size_t first = 76;
    const char* const columns = line.data() + first;
    // The common record runs past column 78: its two columns, each a blank
    // or not, give the element without a branch.
    if (line.size() > first + 2) {
        const std::size_t start = columns[0] == ' ';
        const std::size_t end = 2 - (columns[1] == ' ');
        return {columns + start, end > start ? end - start : 0};
    }
    if (line.size() <= first)
        return line.substr(line.size());
    std::size_t size = line.size() - first;
    // A line feed only ever ends the line.
    if (columns[size - 1] == '\n')
        --size;
    std::size_t start = 0;
    while (start < size && columns[start] == ' ')
        ++start;
    while (size > start && columns[size - 1] == ' ')
        --size;
    return {columns + start, size - start};
}

// Where the bytes that are not blanks start and how many they span, for
// every mask of up to five columns (bit i for column i): the field of those
// columns without its leading and trailing blanks.
struct trimmed_bytes {
    std::uint8_t start;
    std::uint8_t size;
};
constexpr std::array<trimmed_bytes, 32> trim_table = [] {
    std::array<trimmed_bytes, 32> table{};
    for (unsigned mask = 1; mask < table.size(); ++mask) {
        const int start = std::countr_zero(mask);
        table[mask] = {static_cast<std::uint8_t>(start),
                       static_cast<std::uint8_t>(std::bit_width(mask) - start)};
    }
    return table;
}();

// Every field lies within columns 13-27 and holds at most five bytes, and
// the line runs to column 54 at least: 16 bytes can be read from each.
static_assert(27 + block_copy <= fixed_record_length);

}  // namespace

namespace detail {

bool read_fixed_columns_bytewise(std::string_view line, pdb_atom_fields& fields)
{
    if (line.size() < fixed_record_length || !has_atom_record_name(line.data()))
        return false;
    for (std::size_t at = coordinates_offset; at < fixed_record_length; at += coordinate_width) {
        if (!is_fixed_column_coordinate(line.data() + at))
            return false;
    }
    // The checks above leave no room for a line feed in the first 54
    // characters; a NUL byte before the coordinates would end the line.
    if (std::memchr(line.data() + 6, '\0', coordinates_offset - 6) != nullptr)
        return false;
    fields.atom_name = column_field(line, 13, 4);
    fields.residue_name = column_field(line, 18, 4);
    fields.chain_id = column_field(line, 22, 1);
    fields.residue_seq = column_field(line, 23, 5);
    fields.element = element_columns(line);
    fields.short_fields_in_long_line = true;
    return true;
}

}  // namespace detail

namespace {

#ifdef XYZLABEL_HAVE_SSE2

// The same from bit masks of the line's first 54 bytes (bit i for byte i of
// a window), without a branch per byte.
inline bool read_fixed_columns_window(std::string_view line, pdb_atom_fields& fields)
{
    if (line.size() < fixed_record_length || !has_atom_record_name(line.data()))
        return false;
    const char* const text = line.data();
    const auto load = [text](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    };
    const __m128i head = load(0), middle = load(16);
    // Columns 31-46 and 39-54, overlapping, each two whole coordinates of
    // eight columns: in each, columns 1-3 hold blanks, then a minus or not,
    // then digits; column 5 the full stop; the others digits.
    const __m128i whole_part = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i after_first = _mm_setr_epi8(0, -1, -1, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0);
    const __m128i stop_column = _mm_setr_epi8(0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0);
    // All ones where each byte is what its column allows and stands in the
    // order blanks, minus, digits: a blank or a minus after a byte that is
    // not a blank is out of order.
    const auto well_formed = [&](__m128i bytes) {
        const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        const __m128i blank_or_minus = _mm_or_si128(blank, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
        const __m128i allowed = _mm_or_si128(
            _mm_andnot_si128(stop_column, in_range(bytes, '0', 9)),
            _mm_or_si128(_mm_and_si128(blank_or_minus, whole_part),
                         _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), stop_column)));
        const __m128i out_of_order =
            _mm_and_si128(_mm_andnot_si128(_mm_slli_si128(blank, 1), blank_or_minus), after_first);
        return _mm_andnot_si128(out_of_order, allowed);
    };
    const __m128i x_and_y = load(coordinates_offset), y_and_z = load(fixed_record_length - 16);
    if (_mm_movemask_epi8(_mm_and_si128(well_formed(x_and_y), well_formed(y_and_z))) != 0xffff)
        return false;

    // A NUL byte before the coordinates ends the line there.
    const __m128i nul = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(head, nul), _mm_cmpeq_epi8(middle, nul))) != 0)
        return false;

    const std::uint32_t not_blanks =
        ~mask_of(_mm_cmpeq_epi8(head, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(middle, _mm_set1_epi8(' ')));
    // Columns [first, first + width), counted from 1, from the first to the
    // last byte that is not a blank (empty where all are blanks), looked up
    // by the columns' bits.
    const auto field = [&](std::size_t first, std::size_t width) {
        const std::size_t at = first - 1;
        const trimmed_bytes trim = trim_table[not_blanks >> at & ((1u << width) - 1)];
        return std::string_view(text + at + trim.start, trim.size);
    };
    fields.atom_name = field(13, 4);
    fields.residue_name = field(18, 4);
    fields.chain_id = field(22, 1);
    fields.residue_seq = field(23, 5);
    fields.element = element_columns(line);
    fields.short_fields_in_long_line = true;
    return true;
}

#else

inline bool read_fixed_columns_window(std::string_view line, pdb_atom_fields& fields)
{
    return detail::read_fixed_columns_bytewise(line, fields);
}

#endif

}  // namespace

namespace detail {

bool read_fixed_columns(std::string_view line, pdb_atom_fields& fields)
{
    return read_fixed_columns_window(line, fields);
}

}  // namespace detail

namespace {

// The line's first token is "ATOM" or "HETATM".
bool starts_with_atom_token(std::string_view line)
{
    const char* const end = line.data() + line.size();
    const char* const start = skip_white_space(line.data(), end);
    const std::string_view token(start, static_cast<std::size_t>(skip_token(start, end) - start));
    return token == "ATOM" || token == "HETATM";
}

}  // namespace

namespace {

// Every line that is not a fixed-column record: kept out of read_pdb_line,
// so that the common record does not pay for this one's registers.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
pdb_line_kind read_other_pdb_line(std::string_view line, pdb_atom_fields& fields)
{
    if (const std::string_view name = record_name(line);
        std::ranges::binary_search(other_record_names, name))
        return name == "END" || name == "ENDMDL" ? pdb_line_kind::end_of_atoms
                                                 : pdb_line_kind::passed_over;
    if (parse_pdb_atom_line(line, fields) != pdb_record_fields)
        return pdb_line_kind::malformed;
    fields.element = {};
    if (fields.residue_seq.find('.') != std::string_view::npos && starts_with_atom_token(line)) {
        fields.residue_seq = fields.chain_id;
        // Empty, but still pointing into the line for the label's block copy.
        fields.chain_id = fields.chain_id.substr(0, 0);
    }
    return pdb_line_kind::atom;
}

}  // namespace

pdb_line_kind read_pdb_line(std::string_view line, pdb_atom_fields& fields)
{
    if (read_fixed_columns_window(line, fields))
        return pdb_line_kind::atom;
    return read_other_pdb_line(line, fields);
}

void compose_atom_label(const pdb_atom_fields& fields, atom_label& label)
{
    std::memset(label.text_, ' ', atom_label::blank_run);
    char* out = label.text_;
    const std::string_view parts[] = {fields.atom_name, fields.residue_name, fields.residue_seq,
                                      fields.chain_id};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = '.';
        copy_bytes(out, parts[i].data(), parts[i].size());
        out += parts[i].size();
    }
    label.size_ = static_cast<std::size_t>(out - label.text_);
}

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

bool detail::elements_agree_otherwise(std::string_view xyz_token, const pdb_atom_fields& fields)
{
    // The same letters, in any case, are the same element or none at all.
    if (equal_ignoring_case(xyz_token, fields.element))
        return true;
    const int record = element_number(fields.element);
    if (record == 0)
        return true;
    const int xyz = xyz_element_number(xyz_token);
    return xyz == 0 || xyz == record || equal_ignoring_case(xyz_token, fields.atom_name);
}

std::optional<std::uint64_t> count_line_value(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    const auto blank_or_tab = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank_or_tab(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank_or_tab(line.back()))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : line) {
        if (!is_digit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

std::string_view without_byte_order_mark(std::string_view line)
{
    constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
    if (line.starts_with(byte_order_mark))
        line.remove_prefix(byte_order_mark.size());
    return line;
}

namespace {

// An XYZ atom line split one byte at a time, for any line: its first token;
// and its element field, which ends after that token when a second token
// starts within the first ten columns, else after column 10.
xyz_atom_line split_bytewise(std::string_view line)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* const token_start = skip_white_space(begin, end);
    const char* token_end = token_start;
    while (token_end != end && !is_white_space(*token_end))
        ++token_end;
    const auto token_offset = static_cast<std::size_t>(token_start - begin);
    const auto token_length = static_cast<std::size_t>(token_end - token_start);
    const char* const limit = begin + std::min(line.size(), xyz_element_columns);
    const bool second_token_early = token_end < limit && skip_white_space(token_end, limit) != limit;
    const std::size_t element_field =
        second_token_early ? static_cast<std::size_t>(token_end - begin) : xyz_element_columns;
    return {line.substr(token_offset, token_length),
            line.size() > element_field ? line.substr(element_field) : std::string_view()};
}

#ifdef XYZLABEL_HAVE_SSE2

// The same from the bit mask of a line's first 16 bytes, without a branch per
// byte, for a line of 16 bytes or more whose first token ends within them;
// any other line is split bytewise.
xyz_atom_line split_window(std::string_view line)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    const __m128i white =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), in_range(bytes, '\t', '\r' - '\t'));
    const std::uint32_t token_bytes = ~static_cast<std::uint32_t>(_mm_movemask_epi8(white)) & 0xffff;
    // The first white byte after the first token's start ends that token.
    const std::uint32_t after_first = ~token_bytes & 0xffff & (0u - (token_bytes & (0u - token_bytes)));
    if (token_bytes == 0 || after_first == 0)
        return split_bytewise(line);
    const auto token_start = static_cast<std::size_t>(std::countr_zero(token_bytes));
    const auto token_end = static_cast<std::size_t>(std::countr_zero(after_first));
    constexpr std::uint32_t element_columns = (1u << xyz_element_columns) - 1;
    const std::uint32_t starts = token_bytes & ~(token_bytes << 1) & element_columns;
    // Two tokens start within the element columns: the field ends with the first.
    const std::size_t element_field = (starts & (starts - 1)) != 0 ? token_end : xyz_element_columns;
    const char* const text = line.data();
    return {{text + token_start, token_end - token_start},
            {text + element_field, line.size() - element_field}};
}

#endif

}  // namespace

xyz_atom_line split_xyz_atom_line(std::string_view xyz_line)
{
#ifdef XYZLABEL_HAVE_SSE2
    if (xyz_line.size() >= 16)
        return split_window(xyz_line);
#endif
    return split_bytewise(xyz_line);
}

void write_atom_line(output_writer& out, const pdb_atom_fields& fields, std::string_view coordinates)
{
#ifdef XYZLABEL_HAVE_SSE2
    // The label's field is laid with blanks, and each label field is then
    // copied over it as one 16-byte block; the bytes copied past the label's
    // end are blanked again. At most four fields of 16 bytes, three full
    // stops and 16 blanks past them are touched before the coordinates.
    constexpr std::size_t touched = 4 * block_copy + 3 + block_copy;
    constexpr std::size_t field_blanks = 32;
    static_assert(touched >= field_blanks && field_blanks >= label_field_width + 1);
    char* const to = fields.short_fields_in_long_line ? out.reserve(touched + coordinates.size()) : nullptr;
    if (to != nullptr) {
        std::memset(to, ' ', field_blanks);
        char* end = to;
        const auto put = [&end](std::string_view field) {
            std::memcpy(end, field.data(), block_copy);
            end += field.size();
        };
        put(fields.atom_name);
        *end++ = '.';
        put(fields.residue_name);
        *end++ = '.';
        put(fields.residue_seq);
        *end++ = '.';
        put(fields.chain_id);
        std::memset(end, ' ', block_copy);
        char* const coordinates_at = to + std::max(static_cast<std::size_t>(end - to), label_field_width) + 1;
        copy_bytes(coordinates_at, coordinates.data(), coordinates.size());
        out.commit(coordinates_at + coordinates.size());
        return;
    }
#endif
    atom_label label;
    compose_atom_label(fields, label);
    write_atom_line(out, label, coordinates);
}

void write_atom_line(output_writer& out, const atom_label& label, std::string_view coordinates)
{
    const std::string_view text = label.view();
    const std::size_t field = std::max(text.size(), label_field_width);
    if (char* to = out.reserve(field + 1 + coordinates.size())) {
        static_assert(label_field_width + 1 <= atom_label::blank_run);
        if (text.size() <= label_field_width) {
            std::memcpy(to, label.text_, label_field_width + 1);
        } else {
            copy_bytes(to, text.data(), text.size());
            to[text.size()] = ' ';
        }
        to += field + 1;
        copy_bytes(to, coordinates.data(), coordinates.size());
        out.commit(to + coordinates.size());
        return;
    }
    out.write(text);
    out.write_blanks(field - text.size() + 1);
    out.write(coordinates);
}

}  // namespace xyzlabel
