// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace record {

// What tells one boot from the next. With the tick (the boot clock) and the wall clock (both
// platform::Clock) it says how long ago a recorded run was written: the tick where the boot
// is the same (so a suspend counts), the wall clock after a reboot.
class BootInfo {
public:
    virtual ~BootInfo() = default;
    // The boot's id; empty when it cannot be read.
    virtual QString bootId() = 0;
};

// /proc/sys/kernel/random/boot_id and the system's real-time clock.
class SystemBootInfo final : public BootInfo {
public:
    QString bootId() override;

private:
    bool m_read = false;
    QString m_bootId;
};

} // namespace record
