#pragma once

// The program's settings store, which writes its file only when its owner
// says so. A plain QSettings writes the whole file from the GUI thread on the
// next pass of the event loop after any change; here the state saver writes
// it from its own thread, coalesced, and the clean ending writes it at once.

#include <QSettings>

class DeferredSettings : public QSettings {
    Q_OBJECT

public:
    DeferredSettings(const QString& organisation, const QString& application);

protected:
    // Swallows the store's own write request: changes stay pending in memory
    // (shared with every store on the same file) until sync().
    bool event(QEvent* event) override;
};
