#pragma once

// This computer's rows and those of the person's other computers, added key by key: rows of the
// same hour key add up, every other row stays as it is.

#include "calendar.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keyglide::history {

class DeviceSum {
public:
    DeviceSum();

    // Replaces (or adds) the rows of another device. Only what differs from its last rows is
    // added or taken away, so the cost is that of walking them, not of the whole sum.
    void replace(const std::string& device, std::shared_ptr<const Rows> rows);
    // Takes a device's rows out of the sum; nothing when it has none in it.
    void remove(const std::string& device);
    bool contains(const std::string& device) const { return m_devices.count(device) != 0; }
    size_t devices() const { return m_devices.size(); }

    // A device's rows changed in place at `key` (their map is the one the sum holds): from
    // `before` to `after`, none where the row is missing. settle() after the last one.
    void change(const std::string& key, const std::optional<glide::Stats>& before,
                const std::optional<glide::Stats>& after);
    void settle();

    // `local` added to every other device's rows. The map is kept from call to call: only the rows
    // that changed since the last call (here or in another device) are added again. It changes in
    // place like the monitor's rows, except that a row is never erased from a map that someone
    // still holds: that one is left to its holders and a copy goes on.
    std::shared_ptr<const Rows> sum(const Rows& local);
    // The same when only the rows of `changed` (sorted) can differ from the last call's: the cost
    // is theirs, not that of walking every local row.
    std::shared_ptr<const Rows> sum(const Rows& local, const std::vector<std::string>& changed);
    // The sum as the last call of sum() left it, with every device's change since.
    std::shared_ptr<const Rows> current() const { return m_sum; }
    // Grows whenever the content of sum() may have changed.
    uint64_t revision() const { return m_revision; }

private:
    // Adds `after` and takes away `before` in the sum, key by key.
    void apply(const Rows& before, const Rows& after);
    void add(const std::string& key, const glide::Stats& stats, int64_t sign);
    // Erases the rows that came to zero and that no source has any more.
    void prune();
    bool held(const std::string& key) const;

    std::map<std::string, std::shared_ptr<const Rows>> m_devices;
    Rows m_local; // as sum() last added it
    std::shared_ptr<Rows> m_sum;
    std::vector<std::string> m_zeroed;
    uint64_t m_revision = 0;
};

// `into` += sign × `stats`, field by field; marks as long as the longer of the two lists.
void addStats(glide::Stats& into, const glide::Stats& stats, int64_t sign = 1);

} // namespace keyglide::history
