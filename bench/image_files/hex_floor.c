/* A plain C converter of a binary file to Intel Hex that does what t720x's
 * save does and nothing more, timed beside t720x and the other converters
 * to show how much of their time is the system's own work, which no
 * converter escapes:
 *
 *     hex_floor [--no-text] IN OUT BACKUP
 *
 * reads IN whole, writes the same records as t720x (32 data bytes each, an
 * extended segment record every 64 KiB, lower-case digits, CR LF, the end
 * record) into an unnamed file in OUT's folder in 64 KiB pieces, syncs it,
 * moves an existing OUT to BACKUP by a link and a rename, gives the new file
 * its name by a link and a rename, and syncs the folder. With --no-text it
 * makes no records: it writes as many bytes, all '0', and so does the
 * system's part of the work alone. No checks beyond the system calls'
 * results, no lock, no messages; exit status 1 on any failure. Files of up
 * to 1 MiB + 64 KiB, the block t720x reads into. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { block_size = 0x110000, piece = 64 * 1024, record_room = 80 };

// Each byte's two digits side by side, made once at the start.
static char pairs[512];

static void make_pairs(void) {
    static const char digits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        pairs[2 * b] = digits[b >> 4];
        pairs[2 * b + 1] = digits[b & 15];
    }
}

static char* pair(char* at, unsigned value) {
    memcpy(at, pairs + 2 * (value & 255), 2);
    return at + 2;
}

static char* record(char* at, unsigned address, unsigned type, const uint8_t* data, unsigned count) {
    unsigned sum = count + (address >> 8) + (address & 255) + type;
    *at++ = ':';
    at = pair(at, count);
    at = pair(at, address >> 8);
    at = pair(at, address);
    at = pair(at, type);
    for (unsigned k = 0; k < count; ++k) {
        sum += data[k];
        at = pair(at, data[k]);
    }
    at = pair(at, (0x100 - (sum & 255)) & 255);
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

static int write_whole(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return -1;
        bytes += done;
        size -= (size_t)done;
    }
    return 0;
}

int main(int argc, char** argv) {
    const int no_text = argc == 5 && strcmp(argv[1], "--no-text") == 0;
    if (argc != 4 + no_text) return 1;
    argv += no_text;
    const char* const out_name = argv[2];
    char folder[4096];
    const char* const slash = strrchr(out_name, '/');
    if (slash == NULL) {
        strcpy(folder, ".");
    } else {
        if ((size_t)(slash - out_name) + 2 > sizeof folder) return 1;
        memcpy(folder, out_name, (size_t)(slash - out_name) + 1);
        folder[slash - out_name + 1] = '\0';
    }

    static uint8_t block[block_size];
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    size_t length = 0;
    for (;;) {
        const ssize_t got = read(in, block + length, block_size - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 1;
        if (got == 0 || (length += (size_t)got) == block_size) break;
    }
    close(in);

    const int fd = open(folder, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    make_pairs();
    static char out[piece + record_room];
    if (no_text) memset(out, '0', sizeof out);
    char* at = out;
    unsigned segment = 0;
    for (size_t offset = 0; offset < length; offset += 32) {
        if ((offset >> 16) != segment) {
            segment = (unsigned)(offset >> 16);
            const uint8_t value[2] = {(uint8_t)(segment << 12 >> 8), (uint8_t)(segment << 12)};
            at = no_text ? at + 17 : record(at, 0, 2, value, 2);
        }
        const unsigned count = length - offset < 32 ? (unsigned)(length - offset) : 32;
        at = no_text ? at + 13 + 2 * count : record(at, offset & 0xFFFF, 0, block + offset, count);
        if (at - out >= piece) {
            if (write_whole(fd, out, (size_t)(at - out)) != 0) return 1;
            at = out;
        }
    }
    static const char end[] = ":00000001FF\r\n";
    if (!no_text) memcpy(at, end, sizeof end - 1);
    at += sizeof end - 1;
    if (write_whole(fd, out, (size_t)(at - out)) != 0 || fsync(fd) != 0) return 1;

    char temporary[4200];
    snprintf(temporary, sizeof temporary, "%s.hex_floor.%d.tmp", folder, (int)getpid());
    if (link(out_name, temporary) == 0) {
        if (rename(temporary, argv[3]) != 0) return 1;
    } else if (errno != ENOENT) {
        return 1;
    }
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0 || rename(temporary, out_name) != 0) {
        return 1;
    }
    close(fd);
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return 1;
    return 0;
}
