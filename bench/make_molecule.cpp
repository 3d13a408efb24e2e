// Writes a deterministic test molecule of any size: <base>.pdb with one
// fixed-column ATOM record per atom, and <base>.xyz with the atom count, a
// title and one line per atom (the element padded to 10 columns, then three
// coordinates). The same atom count always gives the same bytes. With a
// number of frames, the XYZ file is a trajectory of that many frames of
// atoms/frames atoms each, and the PDB file holds one frame's atoms. With
// --cif, also <base>.cif: the PDB file's atoms as an mmCIF _atom_site loop
// in the layout of the structure archive's files (21 columns, each padded
// to a width, the label and auth columns alike, serials not wrapped).
//
//   make_molecule [--cif] <base> [atoms] [frames]   (atoms defaults to
//                                                     4000000, frames to 1)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct residue_template {
    const char* name;
    const char* atoms[10];  // PDB atom names, 4 columns each; nullptr ends
};

// Heavy atoms of a few common amino acids.
constexpr residue_template residues[] = {
    {"ALA", {" N  ", " CA ", " C  ", " O  ", " CB ", nullptr}},
    {"GLY", {" N  ", " CA ", " C  ", " O  ", nullptr}},
    {"SER", {" N  ", " CA ", " C  ", " O  ", " CB ", " OG ", nullptr}},
    {"LEU", {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD1", " CD2", nullptr}},
    {"LYS", {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " CE ", " NZ ", nullptr}},
    {"ASP", {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " OD1", " OD2", nullptr}},
    {"THR", {" N  ", " CA ", " C  ", " O  ", " CB ", " OG1", " CG2", nullptr}},
};
constexpr std::size_t residue_kinds = sizeof residues / sizeof residues[0];
constexpr int residues_per_chain = 999;  // residue numbers stay under 1000
constexpr int serial_limit = 99999;      // the serial number has 5 columns

// A fixed linear congruential generator: the same stream on every machine.
class random_stream {
public:
    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

// Right-aligns `value` (in thousandths) in `width` columns with 3 decimals,
// followed by `extra_zeros` more zero decimals.
char* put_fixed(char* out, long value, int width, int extra_zeros)
{
    char digits[32];
    int length = 0;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? static_cast<unsigned long>(-value) : value;
    for (int i = 0; i < extra_zeros; ++i)
        digits[length++] = '0';
    for (int i = 0; i < 3; ++i) {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    digits[length++] = '.';
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        digits[length++] = '-';
    for (int i = length; i < width; ++i)
        *out++ = ' ';
    while (length > 0)
        *out++ = digits[--length];
    return out;
}

char* put_right(char* out, long value, int width)
{
    char digits[24];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = length; i < width; ++i)
        *out++ = ' ';
    while (length > 0)
        *out++ = digits[--length];
    return out;
}

char* put_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

class buffered_file {
public:
    explicit buffered_file(const std::string& name) : file_(std::fopen(name.c_str(), "wb"))
    {
        if (file_ == nullptr) {
            std::perror(name.c_str());
            std::exit(1);
        }
    }
    ~buffered_file()
    {
        flush();
        if (std::fclose(file_) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    // Room for at least one more line.
    char* reserve()
    {
        if (used_ > sizeof buffer_ - 256)
            flush();
        return buffer_ + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
    // Text of any length.
    void write(std::string_view text)
    {
        while (!text.empty()) {
            const std::string_view piece = text.substr(0, 128);
            commit(put_text(reserve(), piece));
            text.remove_prefix(piece.size());
        }
    }

private:
    void flush()
    {
        if (std::fwrite(buffer_, 1, used_, file_) != used_) {
            std::perror("write");
            std::exit(1);
        }
        used_ = 0;
    }
    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace

// The mmCIF twin's text before its rows and after them.
constexpr std::string_view cif_header =
    "data_generated\n#\n_entry.id generated\n#\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
    "_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n_atom_site.auth_seq_id\n"
    "_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n";
constexpr std::string_view cif_footer = "#\n";

// `text` and blanks after it up to `width` columns, then one more blank.
char* put_left(char* out, std::string_view text, std::size_t width)
{
    out = put_text(out, text);
    for (std::size_t i = text.size(); i < width; ++i)
        *out++ = ' ';
    *out++ = ' ';
    return out;
}

// The number's digits alone, left-aligned in `width` columns.
char* put_number_left(char* out, long value, std::size_t width)
{
    char digits[24];
    char* const end = put_right(digits, value, 0);
    return put_left(out, std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

// A coordinate in thousandths as %.3f writes it, left-aligned in 8 columns.
char* put_coordinate_left(char* out, long value)
{
    char digits[24];
    char* const end = put_fixed(digits, value, 0, 0);
    return put_left(out, std::string_view(digits, static_cast<std::size_t>(end - digits)), 8);
}

// A PDB atom name without its blanks.
std::string_view trimmed(const char* name)
{
    std::string_view text(name);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

int main(int argc, char** argv)
{
    const bool with_cif = argc > 1 && std::strcmp(argv[1], "--cif") == 0;
    if (with_cif) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s [--cif] <base> [atoms] [frames]\n", argv[0]);
        return 2;
    }
    const std::string base = argv[1];
    const long atoms = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 4000000;
    const long frames = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    if (atoms < 0 || frames < 1 || atoms % frames != 0) {
        std::fprintf(stderr, "atoms must not be negative, and a whole number of frames\n");
        return 2;
    }
    // A trajectory: the same atoms in every frame, each frame a step of a
    // thousandth of an angstrom further along x; the PDB file holds them once.
    const long frame_atoms = atoms / frames;

    buffered_file pdb(base + ".pdb");
    buffered_file xyz(base + ".xyz");
    std::unique_ptr<buffered_file> cif;
    if (with_cif) {
        cif = std::make_unique<buffered_file>(base + ".cif");
        cif->write(cif_header);
    }
    for (long frame = 0; frame < frames; ++frame) {
        {
            char* out = xyz.reserve();
            if (frames == 1)
                out += std::sprintf(out, "%ld\ngenerated test molecule, %ld atoms\n", atoms, atoms);
            else
                out += std::sprintf(out, "%ld\ngenerated test molecule, frame %ld of %ld\n", frame_atoms,
                                    frame + 1, frames);
            xyz.commit(out);
        }
        // Every frame walks the same stream again, so its atoms are the same.
        random_stream random;
        long x = 0, y = 0, z = 0;  // thousandths of an angstrom, a random walk
        std::size_t kind = 0;
        int atom_in_residue = 0;
        int residue_number = 1;
        int chain = 0;
        for (long serial = 1; serial <= frame_atoms; ++serial) {
            const residue_template& residue = residues[kind];
            const char* const atom_name = residue.atoms[atom_in_residue];
            x += static_cast<long>(random.next() % 3001) - 1500;
            y += static_cast<long>(random.next() % 3001) - 1500;
            z += static_cast<long>(random.next() % 3001) - 1500;
            // Keep the walk inside the columns of a PDB coordinate.
            for (long* c : {&x, &y, &z})
                if (*c > 900000 || *c < -900000)
                    *c /= 2;
            const char element = atom_name[1];
            const char chain_id = static_cast<char>('A' + chain);

            if (frame == 0) {
                char* out = pdb.reserve();
                out = put_text(out, "ATOM  ");
                out = put_right(out, (serial - 1) % serial_limit + 1, 5);
                *out++ = ' ';
                out = put_text(out, atom_name);
                *out++ = ' ';
                out = put_text(out, residue.name);
                *out++ = ' ';
                *out++ = chain_id;
                out = put_right(out, residue_number, 4);
                out = put_text(out, "    ");
                out = put_fixed(out, x, 8, 0);
                out = put_fixed(out, y, 8, 0);
                out = put_fixed(out, z, 8, 0);
                out = put_text(out, "  1.00  0.00          ");
                *out++ = ' ';
                *out++ = element;
                out = put_text(out, "  \n");
                pdb.commit(out);
            }
            if (frame == 0 && cif) {
                const std::string_view name = trimmed(atom_name);
                const char chain_text[] = {chain_id, '\0'};
                char* out = cif->reserve();
                out = put_text(out, "ATOM   ");
                out = put_number_left(out, serial, 7);
                out = put_left(out, std::string_view(&element, 1), 1);
                out = put_left(out, name, 4);
                out = put_text(out, ". ");
                out = put_left(out, residue.name, 3);
                out = put_left(out, chain_text, 1);
                out = put_text(out, "1 ");
                out = put_number_left(out, residue_number, 4);
                out = put_text(out, "? ");
                out = put_coordinate_left(out, x);
                out = put_coordinate_left(out, y);
                out = put_coordinate_left(out, z);
                out = put_text(out, "1.00 0.00 ? ");
                out = put_number_left(out, residue_number, 4);
                out = put_left(out, residue.name, 3);
                out = put_left(out, chain_text, 1);
                out = put_left(out, name, 4);
                out = put_text(out, "1\n");
                cif->commit(out);
            }

            char* out = xyz.reserve();
            *out++ = element;
            out = put_text(out, "         ");
            out = put_fixed(out, x + frame, 12, 3);
            out = put_fixed(out, y, 12, 3);
            out = put_fixed(out, z, 12, 3);
            *out++ = '\n';
            xyz.commit(out);

            if (residue.atoms[++atom_in_residue] == nullptr) {
                atom_in_residue = 0;
                kind = (kind + 1 + random.next() % 3) % residue_kinds;
                if (++residue_number > residues_per_chain) {
                    residue_number = 1;
                    chain = (chain + 1) % 26;
                }
            }
        }
    }
    if (cif)
        cif->write(cif_footer);
    return 0;
}
