#pragma once

// Keeps the settings file no more than a moment behind the program, so that
// pulling the plug loses at most the last two seconds: a change is written
// within 2 s, writes are at least 2 s apart however fast the changes come
// (dragging the frequency for a minute writes some thirty times), and the
// file itself is written from a thread of its own, since flushing it to the
// disk can take a while on a busy or slow card.
//
// The saver calls stage() in the GUI thread to put the current state into
// the settings store (cheap: memory only), then hands the file to its
// writer. The clean ending writes at once and does not need the saver.

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>

class SettingsWriter;

class StateSaver : public QObject {
    Q_OBJECT

public:
    // Changes that come after a quiet spell wait this long, so a burst of
    // related changes (a memory recall, a band change) is written once.
    static constexpr int SettleMs = 1000;
    // At most one write in this time; no change waits longer.
    static constexpr int SpacingMs = 2000;

    StateSaver(const QString& fileName, std::function<void()> stage);
    // Waits for a write in progress.
    ~StateSaver() override;

    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

public slots:
    // Something that is saved has changed.
    void changed();

signals:
    // Handed to the writer's thread.
    void writeRequested();

private:
    void writeDue();
    void writeFinished(const QString& problem);
    void reportProblem(const QString& problem);
    int delayForChange() const;

    std::function<void()> stage;
    QString fileName;
    QTimer due;
    QElapsedTimer sinceWrite;
    QThread writerThread;
    SettingsWriter* writer;
    bool writing = false;
    bool changedWhileWriting = false;
    QString lastProblem;
};
