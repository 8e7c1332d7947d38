// find-first / find-next: one reading of the directory at find-first, then
// the matching entries one at a time, so that a search is not disturbed by
// files created or deleted while it runs.
//
// Attribute rules (as DOS): a mask of exactly 0x08 finds only the volume
// label; otherwise the label is found when 0x08 is in the mask, and any other
// entry unless it has a hidden, system or directory bit that the mask lacks.
// Read-only and archive bits never keep an entry out.
#include "platform/dos_internal.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint8_t kMaskedBits = DOSATTR_HIDDEN | DOSATTR_SYSTEM | DOSATTR_DIRECTORY;

struct FindState {
    std::vector<DirItem> items;
    size_t next = 0;
};

// The name a label is returned under: a dot after the eighth character.
std::string label_name(const std::string& label) {
    return label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
}

bool attrib_matches(uint8_t entry, uint8_t mask) {
    if (entry & DOSATTR_VOLUME) return (mask & DOSATTR_VOLUME) != 0;
    if (mask == DOSATTR_VOLUME) return false;
    return (entry & kMaskedBits & ~mask) == 0;
}

// Copies the next entry of the search into f; 18 when there is none.
int take_next(DosFind& f) {
    auto* s = static_cast<FindState*>(f.state.get());
    if (!s || s->next >= s->items.size()) return DOSERR_NO_MORE_FILES;
    const DirItem& item = s->items[s->next++];
    f.attrib = item.attrib;
    f.wr_date = item.date;
    f.wr_time = item.time;
    f.size = item.size;
    std::memset(f.name, 0, sizeof f.name);
    std::memcpy(f.name, item.name.data(), std::min(item.name.size(), sizeof f.name - 1));
    return 0;
}

}  // namespace

}  // namespace platform

using namespace platform;

int dos_findfirst(const char* pattern, uint8_t attrib, DosFind& f) {
    f.state.reset();
    DosResolved r;
    int err = dos_resolve(pattern, true, r);
    if (err == 0 && (r.trailing_sep || !r.named)) err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    const DosPath dir(r.path.begin(), r.path.end() - 1);
    const std::string& name = r.path.back();
    std::vector<DirItem> all;
    err = dos_crit_run(r.drive, false, [&] {
        const int ready = r.backend->check_ready();
        return ready ? ready : r.backend->list(dir, all);
    });
    if (err == DOSERR_FILE_NOT_FOUND) err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    auto state = std::make_shared<FindState>();
    for (DirItem& item : all) {
        if (item.attrib & DOSATTR_VOLUME) item.name = label_name(item.name);
        if (attrib_matches(item.attrib, attrib) && dos_name_match(name, item.name))
            state->items.push_back(std::move(item));
    }
    if (state->items.empty()) return dos_fail(DOSERR_FILE_NOT_FOUND);
    f.state = state;
    return dos_fail(take_next(f));
}

int dos_findnext(DosFind& f) { return dos_fail(take_next(f)); }
