#pragma once

// The last value of every state command (ids below INIT_END), each bounded
// to a range of its own, and its persistence in the settings store.
//
// Settings layout: group "Version" with "ver" (the program's version, "1.1.0")
// and "verint" (8, the version of this layout); group "Control" with the
// array "Config", one element per id in id order holding "name" (the
// command's printable name) and "val". Restoring matches elements by name, so
// their order does not matter and unknown names are skipped.
//
// The program's assembly calls readSettings() at start-up and
// writeSettings() at shutdown: the version check and stamp live here, next to
// the layout they guard.

class QSettings;

class CommandStateStore {
public:
    static constexpr int MaxIds = 256;
    static constexpr int SettingsVersion = 8;

    // Every id below count (at most MaxIds) takes its start value and range
    // from the command table; an id the table does not store holds 0 within
    // 0 to 1.
    CommandStateStore(QSettings* settings, int count);

    CommandStateStore(const CommandStateStore&) = delete;
    CommandStateStore& operator=(const CommandStateStore&) = delete;

    // Current value of id; 0 for an id outside the store.
    int get(int id) const;
    // Stores value raised to the minimum, then lowered to the maximum, and
    // returns what was stored; ids outside the store are ignored (0).
    int set(int id, int value);
    // Sets the range of id, then its value clamped as by set().
    void setEntry(int id, int value, int min, int max);

    int minimum(int id) const;
    int maximum(int id) const;
    int count() const { return idCount; }

    // Writes every id's name and value into "Control/Config".
    void save();
    // Reads "Control/Config" back by name; ids without an element keep
    // their value. Values that are not numbers, values outside their range
    // and missing ids are reported as warnings.
    void restore();

    // restore() when the stored "Version/verint" is above 7; otherwise a
    // debug line and the store keeps its values. Returns whether it restored.
    // A newer version is restored too, with a warning: its values are still
    // checked one by one.
    bool readSettings();
    // Stamps "Version" and save()s.
    void writeSettings();

private:
    int clamped(int id, int value) const;
    // A stored value clamped to id's range, with a warning when it was outside.
    int restoredValue(int id, int stored) const;

    QSettings* settings;
    int currentValues[MaxIds] = {};
    int minValues[MaxIds] = {};
    int maxValues[MaxIds] = {};
    int idCount;
};
