#pragma once

// The platform settings store of the program, as a file that must not lose a
// session silently: opening it warns at once when the file cannot be written,
// and closing it writes the file out and reports a failure, since the store's
// own destructor cannot. While the program runs, the file is written by the
// state saver, not by the store on its own.

#include <QObject>
#include <memory>

class QSettings;

class SettingsFile : public QObject {
    Q_OBJECT

public:
    // The store of organisation and application in the platform's format.
    SettingsFile(const QString& organisation, const QString& application);
    // Writes the file; emits notSaved() when that failed.
    ~SettingsFile() override;

    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    QSettings* store() const { return settings.get(); }

signals:
    // At close: the file could not be written, the session's changes are lost.
    void notSaved();

private:
    void warnIfUnwritable() const;
    void save();

    std::unique_ptr<QSettings> settings;
};
