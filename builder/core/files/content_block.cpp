#include "builder/core/files/content_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace builder::core {

namespace {

constexpr std::size_t large_page = std::size_t{2} << 20;
// Below this a large page would clear more than the small ones it saves.
constexpr std::size_t large_fill = 256 * 1024;

std::size_t round_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

ContentBlock::ContentBlock(std::size_t size, std::size_t expected_fill) : size_(size) {
#if defined(MADV_HUGEPAGE)
    if (expected_fill >= large_fill) {
        // Large pages must start at their own alignment: map one more and
        // start at the first boundary inside.
        const std::size_t want = round_up(size, large_page);
        void* const mapped = ::mmap(nullptr, want + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            mapping_ = mapped;
            mapping_size_ = want + large_page;
            const auto start = round_up(reinterpret_cast<std::uintptr_t>(mapped), large_page);
            bytes_ = reinterpret_cast<std::uint8_t*>(start);
            // Only a hint: without large pages the block works all the same.
            ::madvise(bytes_, want, MADV_HUGEPAGE);
            return;
        }
    }
#else
    (void)expected_fill;
#endif
    // calloc takes a large block straight from the system, as zero pages.
    bytes_ = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (bytes_ == nullptr) throw std::bad_alloc();
}

ContentBlock::~ContentBlock() { release(); }

ContentBlock::ContentBlock(ContentBlock&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)),
      file_(std::exchange(other.file_, std::nullopt)) {}

ContentBlock& ContentBlock::operator=(ContentBlock&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapping_size_ = std::exchange(other.mapping_size_, 0);
        file_ = std::exchange(other.file_, std::nullopt);
    }
    return *this;
}

posix::Result<> ContentBlock::map_file(int fd, const struct stat& st) {
    if (file_) return posix::failure("the block has a file already");
    if (mapping_ == nullptr) return posix::failure("the block has no mapping of its own to map a file over");
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > size_) return posix::failure("no room for the file");
    auto mapped = posix::MappedFile::map_over(bytes_, fd, st);
    if (!mapped) return posix::failure(mapped.error());
    file_.emplace(std::move(*mapped));
    return posix::success();
}

posix::Result<> ContentBlock::watch_file(int fd, const struct stat& st) {
    if (file_) return posix::failure("the block has a file already");
    auto watched = posix::MappedFile::watch(fd, st);
    if (!watched) return posix::failure(watched.error());
    file_.emplace(std::move(*watched));
    return posix::success();
}

std::optional<std::string> ContentBlock::file_changed() const {
    if (!file_) return std::nullopt;
    return file_->changed();
}

void ContentBlock::release() {
    // The pages go first, then the watch over them.
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mapping_size_);
    } else {
        std::free(bytes_);
    }
    bytes_ = nullptr;
    mapping_ = nullptr;
    file_.reset();
}

}  // namespace builder::core
