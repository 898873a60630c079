#pragma once

// Writes the settings file from its own thread: the store replaces the file
// by a new one written beside it, flushed to the disk and renamed over the
// old one; the folder is then synced so that the rename itself survives a
// power cut. A crash at any moment leaves the old file or the new one, never
// a part of either.

#include <QObject>
#include <QString>

class SettingsWriter : public QObject {
    Q_OBJECT

public:
    explicit SettingsWriter(const QString& fileName);

public slots:
    // Writes every change pending in the stores open on the file.
    void write();

    // fsync() on the folder of fileName, so a rename in it is on the disk;
    // the reason when that failed, else an empty text.
    static QString syncFolder(const QString& fileName);

signals:
    // After each write: problem is empty when the file reached the disk.
    void written(const QString& problem);

private:
    QString fileName;
};
