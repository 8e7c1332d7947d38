// The current catalogue record: its 27 buffers, their value list and the key
// lists of the eleven indexes.
#include "catalog/catalog.h"

#include <cstddef>
#include <cstring>

// ---- Public data ----------------------------------------------------------------------

CatRecord cat_rec = {};

// The entries point into cat_rec itself, so a write through this list changes the record and the
// key lists below at once. The order must follow CatField, because cat_buffer, cat_set and
// cat_clear index by field number.
char* const record_fields[CAT_FIELD_COUNT + 1] = {
    cat_rec.diskno,   cat_rec.disktray, cat_rec.disktitle, cat_rec.disk_cat,
    cat_rec.disk_sub, cat_rec.datemo,   cat_rec.dateda,    cat_rec.dateyr,
    cat_rec.volumeid, cat_rec.no_files, cat_rec.no_dir,    cat_rec.used,
    cat_rec.avail,    cat_rec.filename, cat_rec.type,      cat_rec.date,
    cat_rec.time,     cat_rec.size,     cat_rec.read,      cat_rec.hidden,
    cat_rec.system,   cat_rec.archive,  cat_rec.labeldate, cat_rec.comment1,
    cat_rec.comment2, cat_rec.header,   cat_rec.rec_type,  nullptr,
};

// Key lists share the buffers of cat_rec: cat_set on a key field is enough to change the search
// key. Each list must keep the key order that cat_indexes gives the same index.
char* const keys_Idex1[4] = {cat_rec.diskno, cat_rec.disktray, cat_rec.header, nullptr};
char* const keys_Idex1a[4] = {cat_rec.diskno, cat_rec.disktray, cat_rec.rec_type, nullptr};
char* const keys_Idex6[3] = {cat_rec.disk_cat, cat_rec.header, nullptr};
char* const keys_Idex6a[3] = {cat_rec.disk_cat, cat_rec.rec_type, nullptr};
char* const keys_Idex7[3] = {cat_rec.disk_sub, cat_rec.header, nullptr};
char* const keys_Idex7a[3] = {cat_rec.disk_sub, cat_rec.rec_type, nullptr};
char* const keys_Idex4[3] = {cat_rec.filename, cat_rec.rec_type, nullptr};
char* const keys_Idex8[2] = {cat_rec.header, nullptr};
char* const keys_Idex2[3] = {cat_rec.disktray, cat_rec.header, nullptr};
char* const keys_Idex3[3] = {cat_rec.disktitle, cat_rec.header, nullptr};
char* const keys_Idex5[3] = {cat_rec.labeldate, cat_rec.header, nullptr};

// ---- File-local constants -------------------------------------------------------------

namespace {

// Buffer sizes in field order (the members of CatRecord).
constexpr int kSizes[CAT_FIELD_COUNT] = {
    sizeof cat_rec.diskno,   sizeof cat_rec.disktray, sizeof cat_rec.disktitle,
    sizeof cat_rec.disk_cat, sizeof cat_rec.disk_sub, sizeof cat_rec.datemo,
    sizeof cat_rec.dateda,   sizeof cat_rec.dateyr,   sizeof cat_rec.volumeid,
    sizeof cat_rec.no_files, sizeof cat_rec.no_dir,   sizeof cat_rec.used,
    sizeof cat_rec.avail,    sizeof cat_rec.filename, sizeof cat_rec.type,
    sizeof cat_rec.date,     sizeof cat_rec.time,     sizeof cat_rec.size,
    sizeof cat_rec.read,     sizeof cat_rec.hidden,   sizeof cat_rec.system,
    sizeof cat_rec.archive,  sizeof cat_rec.labeldate, sizeof cat_rec.comment1,
    sizeof cat_rec.comment2, sizeof cat_rec.header,   sizeof cat_rec.rec_type,
};

}  // namespace

// ---- Public functions -----------------------------------------------------------------

char* cat_buffer(int field)
{
    // The upper bound also keeps out the closing null entry at CAT_FIELD_COUNT.
    return field >= 0 && field < CAT_FIELD_COUNT ? record_fields[field] : nullptr;
}

int cat_buffer_size(int field)
{
    // The size counts the terminating zero; an unknown field gives 0.
    return field >= 0 && field < CAT_FIELD_COUNT ? kSizes[field] : 0;
}

// Longer text is cut to fit, null text empties the field, and an unknown field number changes
// nothing.
void cat_set(int field, const char* text)
{
    char* buf = cat_buffer(field);
    if (!buf)
        return;
    // One byte is kept for the zero: a 4-byte buffer has room 3, so "12345" is stored as "123".
    const size_t room = static_cast<size_t>(kSizes[field]) - 1;
    const size_t n = text ? strnlen(text, room) : 0;
    // memcpy must not be given a null pointer even for zero bytes, and text may be null here.
    if (n)
        std::memcpy(buf, text, n);
    buf[n] = '\0';
}

void cat_clear()
{
    // Emptying the first byte is enough for string use. cat_load relies on this so that no field
    // keeps the previous record's value.
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        record_fields[f][0] = '\0';
}
