/*
 * Converts the shared g_userAccelTable between three uses: a compact list for key matching, rows
 * for the settings page, and back from edited rows. The list is a copy, so it must be built again
 * after applyShortcutRows before changed shortcuts can match.
 */
#include "app/UserShortcuts.h"

std::vector<UserAccel> buildUserAcceleratorTable()
{
    std::vector<UserAccel> table;
    for (const UserAccel& accel : g_userAccelTable)
        if (accel.key != 0) table.push_back(accel);
    return table;
}

int userShortcutCommand(const std::vector<UserAccel>& table, int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Qt's codes for A to Z equal the capital letters' character codes, so qtKey compares directly
    // with the stored key.
    if (qtKey < Qt::Key_A || qtKey > Qt::Key_Z) return 0;
    const Qt::KeyboardModifiers counted = Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier;
    if (modifiers & ~(counted | Qt::KeypadModifier)) return 0;
    std::uint8_t flags = FVIRTKEY;
    if (modifiers & Qt::AltModifier) flags |= FALT;
    if (modifiers & Qt::ControlModifier) flags |= FCONTROL;
    if (modifiers & Qt::ShiftModifier) flags |= FSHIFT;
    // The stored flags are compared as if FVIRTKEY were set, so an entry lacking that bit still
    // matches. The rest must be equal: Ctrl+Shift+K does not hit an entry for Ctrl+K.
    for (const UserAccel& accel : table)
        if (accel.key == qtKey && (accel.fVirt | FVIRTKEY) == flags) return accel.cmd;
    return 0;
}

std::array<ShortcutRow, kUserAccelCount> shortcutRowsFromTable()
{
    std::array<ShortcutRow, kUserAccelCount> rows;
    for (int i = 0; i < kUserAccelCount; ++i) {
        const UserAccel& accel = g_userAccelTable[i];
        // An unset slot gives a blank row, even if its entry still holds modifier flags.
        if (accel.key == 0) continue;
        rows[i].key = QString(QChar(accel.key));
        rows[i].alt = accel.fVirt & FALT;
        rows[i].ctrl = accel.fVirt & FCONTROL;
        rows[i].shift = accel.fVirt & FSHIFT;
    }
    return rows;
}

void applyShortcutRows(const std::array<ShortcutRow, kUserAccelCount>& rows)
{
    for (int i = 0; i < kUserAccelCount; ++i) {
        UserAccel& accel = g_userAccelTable[i];
        const ShortcutRow& row = rows[i];
        if (row.key.isEmpty()) {
            accel.key = 0;
            continue;
        }
        const QChar first = row.key.front();
        // Only the first character counts, and a lower-case letter or a space gives 0. "K" with
        // Ctrl stores 75 and FVIRTKEY | FCONTROL; cmd is never touched, so each slot keeps its
        // command.
        accel.key = (first >= QLatin1Char('A') && first <= QLatin1Char('Z')) ? first.unicode() : 0;
        accel.fVirt = FVIRTKEY | (row.ctrl ? FCONTROL : 0) | (row.shift ? FSHIFT : 0) | (row.alt ? FALT : 0);
    }
}
