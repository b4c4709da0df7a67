// Calendar record comparisons and second counts through the C library's calendar conversion.
#include "EngineCore/LowLevel/Core/System/DateTime.h"

#include <ctime>

namespace Nalvora {
namespace EngineCore {

namespace {

// The compared fields, most significant first.
void OrderedFields(const DateTime& time, int32_t out[7]) {
    out[0] = time.year;
    out[1] = time.month;
    out[2] = time.day;
    out[3] = time.hour;
    out[4] = time.minute;
    out[5] = time.second;
    out[6] = time.milliseconds;
}

// Seconds since the epoch of the record read as a local time; mktime normalises out-of-range fields and
// settles daylight saving itself.
int64_t ToEpochSeconds(const DateTime& time) {
    struct tm fields = {};
    fields.tm_year = static_cast<int>(time.year) - 1900;
    fields.tm_mon = time.month;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
}

int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int8_t DateTime::Compare(const DateTime& other) const {
    int32_t mine[7];
    int32_t theirs[7];
    OrderedFields(*this, mine);
    OrderedFields(other, theirs);
    for (int i = 0; i < 7; ++i) {
        if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

int8_t DateTime::CompareWithTolerance(const DateTime& other, const DateTime& tolerance) const {
    int32_t mine[7];
    int32_t theirs[7];
    int32_t limits[7];
    OrderedFields(*this, mine);
    OrderedFields(other, theirs);
    OrderedFields(tolerance, limits);
    for (int i = 0; i < 7; ++i) {
        const int32_t difference = mine[i] - theirs[i];
        if (difference < -limits[i]) return -1;
        if (difference > limits[i]) return 1;
    }
    return 0;
}

int32_t DateTime::GetSecondsSince(const DateTime& other) const {
    return ClampToInt32(ToEpochSeconds(*this) - ToEpochSeconds(other));
}

int32_t DateTime::GetSecondsFromNow() const {
    return ClampToInt32(ToEpochSeconds(*this) - static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace EngineCore
}  // namespace Nalvora
