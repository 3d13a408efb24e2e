#ifndef XYZLABEL_GZIP_SOURCE_H
#define XYZLABEL_GZIP_SOURCE_H

#include "io/line_reader.h"
#include "io/read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace xyzlabel {

// The bytes of another source, inflated where they are gzip data: the
// source is known by its content, its first two bytes being the gzip magic
// (1F 8B), never by its name, so a pipe is read alike. Data of any other
// kind is handed on unchanged. Under a line_reader, no reader of lines
// knows that its file was compressed.
//
// - The first block read is kept and handed on, so nothing is read twice,
//   and a source that cannot be read again (a pipe) works too.
// - Members follow one another (bgzip's blocks, `cat a.gz b.gz`); the data
//   ends at the end of a member that the source's end follows. Anything
//   else after a member, and a member cut short or damaged, throws
//   run_failure ("cannot decompress '<name>'" and the reason), after every
//   byte inflated before the fault was handed out.
// - Past the first `ahead_after` bytes inflated, the rest is inflated on a
//   second thread, ahead of the reader (read_ahead): the inflating and the
//   reader's work then take the time of the longer, not of both. Small data
//   (a PDB file read again for every frame of a trajectory) never starts a
//   thread. Where no thread can be started, all is inflated in turn.
// - Memory is the same whatever the size of the data: an input block, the
//   library's state (made at the first compressed data) and, once a thread
//   inflates ahead, its few blocks.
// - rewind() starts the source again where it can, and the data with it.
class gzip_source final : public byte_source {
public:
    static constexpr std::uint64_t default_ahead_after = std::uint64_t{1} << 20;

    gzip_source(byte_source& raw, std::string name, std::size_t block_size = default_block_size,
                std::uint64_t ahead_after = default_ahead_after);
    ~gzip_source() override;
    gzip_source(const gzip_source&) = delete;
    gzip_source& operator=(const gzip_source&) = delete;

    std::size_t read_some(char* buffer, std::size_t capacity) override;
    bool rewind() override;

private:
    class members;
    enum class form { unknown, plain, gzip };

    void start_ahead();

    byte_source& raw_;
    std::size_t block_size_;
    std::uint64_t ahead_after_;
    form form_ = form::unknown;
    std::uint64_t inflated_ = 0;
    bool ahead_refused_ = false;
    std::unique_ptr<members> members_;
    // After members_, so that it is destroyed first: its worker reads them.
    std::unique_ptr<read_ahead> ahead_;
};

}  // namespace xyzlabel

#endif
