// What the reader keeps between extractions from one archive, so that
// extracting every member costs time linear in the archive: the open file
// and its window, an index of where each file block begins, and for a
// solid archive the point up to which the stream has been decoded.
//
// All of it is valid only for the archive file as it was when opened (same
// path, device, inode, size, modification and change times); every call
// checks that first. Holding the file open keeps its inode from being
// handed to a new file, so a replaced archive is always seen.
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "rar_internal.h"

uint64_t rar_members_decoded;

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;
};

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

FileIdentity identity_of(const struct stat &st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool same_identity(const FileIdentity &a, const FileIdentity &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && same_time(a.modified, b.modified) &&
           same_time(a.changed, b.changed);
}

// Where the walk finds the file blocks, in archive order: the key of each
// member's folded name and its block's position, with a hash table from key
// to the first entry that carries it (what a walk from the start finds
// first).
class BlockIndex {
public:
    uint32_t size() const { return uint32_t(entries_.size()); }
    int32_t position(uint32_t entry) const { return entries_[entry].position; }

    void add(uint64_t key, int32_t position)
    {
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        entries_.push_back({key, position});
        insert_first(uint32_t(entries_.size() - 1));
    }

    // The first entry with this key, or size() when none has it.
    uint32_t first(uint64_t key) const
    {
        if (slots_.empty())
            return size();
        const size_t mask = slots_.size() - 1;
        for (size_t s = size_t(key) & mask;; s = (s + 1) & mask) {
            uint32_t slot = slots_[s];
            if (slot == 0)
                return size();
            if (entries_[slot - 1].key == key)
                return slot - 1;
        }
    }

    void clear()
    {
        std::vector<Entry>().swap(entries_);
        std::vector<uint32_t>().swap(slots_);
    }

private:
    struct Entry {
        uint64_t key;
        int32_t position;
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;   // entry + 1, 0 for an empty slot; at most half full

    void insert_first(uint32_t entry)
    {
        const uint64_t key = entries_[entry].key;
        const size_t mask = slots_.size() - 1;
        for (size_t s = size_t(key) & mask;; s = (s + 1) & mask) {
            if (slots_[s] == 0) {
                slots_[s] = entry + 1;
                return;
            }
            if (entries_[slots_[s] - 1].key == key)
                return;   // an earlier member of the same name wins
        }
    }

    void grow()
    {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
        for (uint32_t e = 0; e < size(); ++e)
            insert_first(e);
    }
};

struct KeptArchive {
    bool valid = false;
    char path[sizeof rar_archive_name] = {};
    FileIdentity identity = {};
    FILE *file = nullptr;
    uint8_t *window = nullptr;
    RarMainHeader main_head = {};
    int32_t first_block = 0;
    BlockIndex index;
    int32_t index_end = 0;           // where the walk finds the file block after the last indexed one
    // Solid archives: the stream has been decoded up to and including
    // member stream_members - 1 with the password of that digest; the next
    // member's walk goes on from stream_next.
    bool stream = false;
    uint32_t stream_members = 0;
    int32_t stream_next = 0;
    uint64_t password_digest = 0;
};

KeptArchive kept;

// A keyed digest of the password, so that the password itself need not be
// kept to tell whether the next call gives the same one. The key is drawn
// once per run.
uint64_t password_digest(const char *password)
{
    static uint64_t key = 0;
    if (key == 0) {
        if (getrandom(&key, sizeof key, 0) != ssize_t(sizeof key))
            key = uint64_t(time(nullptr)) * 0x9E3779B97F4A7C15u;
        key |= 1;
    }
    uint64_t h = key;
    for (const char *p = password; *p; ++p) {
        h ^= uint8_t(*p);
        h *= 0x100000001B3u;
        h ^= h >> 29;
        h += key;
    }
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

bool solid_archive() { return (kept.main_head.flags & RAR_MAIN_SOLID) != 0; }

// Takes over the archive rar_open_archive has just opened.
bool adopt_open_archive(const char *path)
{
    // Only a regular file stays the same between calls; a pipe or a
    // device is read afresh every time.
    struct stat st;
    if (fstat(fileno(rar_arc_file), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    kept.valid = true;
    memcpy(kept.path, path, strlen(path) + 1);
    kept.identity = identity_of(st);
    kept.file = rar_arc_file;
    kept.window = rar_window;
    kept.main_head = rar_main_head;
    kept.first_block = int32_t(ftell(rar_arc_file));
    kept.index_end = kept.first_block;
    return kept.first_block >= 0;
}

bool kept_is(const char *path)
{
    if (!kept.valid || strcmp(kept.path, path) != 0)
        return false;
    struct stat st;
    return stat(path, &st) == 0 && same_identity(identity_of(st), kept.identity);
}

}  // namespace

void rar_forget_state()
{
    if (kept.file)
        fclose(kept.file);
    if (kept.window) {
        rar_window_forget(kept.window);
        free(kept.window);
    }
    kept.index.clear();
    rar_wipe(&kept.password_digest, sizeof kept.password_digest);
    kept = KeptArchive();
    rar_reset_to_start(nullptr);
}

bool rar_kept_open(const char *path)
{
    if (kept_is(path)) {
        rar_arc_file = kept.file;
        rar_window = kept.window;
        rar_main_head = kept.main_head;
        return true;
    }
    // Another archive, or this one changed: open it as a fresh call would,
    // its window reserved before the old one is given back.
    bool opened = rar_open_archive(path, RAR_EXTRACTING);
    FILE *file = rar_arc_file;
    uint8_t *window = rar_window;
    rar_arc_file = nullptr;
    rar_window = nullptr;
    rar_forget_state();
    rar_arc_file = file;
    rar_window = window;
    if (opened && !adopt_open_archive(path))
        kept = KeptArchive();   // read it this once; rar_kept_release closes it
    return opened;
}

uint32_t rar_kept_walk_start(const char *member, const char *password)
{
    if (!kept.valid) {
        // Nothing kept: the walk goes from the first block, as opened.
        rar_reset_to_start(rar_window);
        return 0;
    }
    const uint32_t first = kept.index.first(rar_name_key(member));
    uint32_t entry = 0;
    int32_t position = kept.first_block;
    bool goes_on = false;
    if (!solid_archive()) {
        // Straight to the first block of that name, or on from the last
        // one indexed when none has it so far.
        entry = first;
        position = entry < kept.index.size() ? kept.index.position(entry) : kept.index_end;
    } else if (kept.stream && first >= kept.stream_members &&
               kept.password_digest == password_digest(password)) {
        // A later member: the stream goes on from the last one decoded,
        // exactly where a walk from the first block would stand.
        entry = kept.stream_members;
        position = kept.stream_next;
        goes_on = true;
    }
    // Any other walk decodes as in a fresh process.
    if (!goes_on)
        rar_reset_to_start(rar_window);
    kept.stream = false;
    rar_fseek(rar_arc_file, position, SEEK_SET);
    return entry;
}

void rar_kept_member(uint32_t entry)
{
    if (kept.valid && entry == kept.index.size()) {
        kept.index.add(rar_name_key(rar_file_head.name), rar_block_pos);
        kept.index_end = rar_next_block_pos;
    }
}

void rar_kept_extracted(uint32_t entry, const char *password)
{
    if (!kept.valid || !solid_archive())
        return;
    kept.stream = true;
    kept.stream_members = entry + 1;
    kept.stream_next = rar_next_block_pos;
    kept.password_digest = password_digest(password);
}

void rar_kept_release()
{
    if (kept.valid) {
        rar_arc_file = nullptr;
        rar_window = nullptr;
    } else {
        rar_close_archive();
    }
}
