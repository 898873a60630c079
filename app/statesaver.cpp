/*
 * A single-shot precise timer decides when a write is due. writeDue() stages the state in the GUI
 * thread and signals the writer, which lives in writerThread and answers through written,
 * delivered back to writeFinished(). Only one write is in flight at a time: a change during it
 * only sets a flag, and the finish turns that flag into a fresh changed().
 */
#include "app/statesaver.h"

#include <QDebug>
#include <QDir>
#include <algorithm>

#include "app/settingswriter.h"

StateSaver::StateSaver(const QString& fileName, std::function<void()> stage)
    : stage(std::move(stage))
    , fileName(fileName)
    , writer(new SettingsWriter(fileName))
{
    due.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, and the spacing is a promise.
    due.setTimerType(Qt::PreciseTimer);
    connect(&due, &QTimer::timeout, this, &StateSaver::writeDue);

    writer->moveToThread(&writerThread);
    // The writer has no parent, so it is deleted in its own thread once that thread's event loop
    // ends, which the destructor waits for.
    connect(&writerThread, &QThread::finished, writer, &QObject::deleteLater);
    connect(this, &StateSaver::writeRequested, writer, &SettingsWriter::write);
    connect(writer, &SettingsWriter::written, this, &StateSaver::writeFinished);
    writerThread.setObjectName(QStringLiteral("settings writer"));
    writerThread.start(QThread::LowPriority);
}

StateSaver::~StateSaver()
{
    due.stop();
    writerThread.quit();
    writerThread.wait();
}

void StateSaver::changed()
{
    if (writing) {
        changedWhileWriting = true;
        return;
    }
    // While the timer runs, the write it leads to will carry this change too.
    if (!due.isActive())
        due.start(delayForChange());
}

int StateSaver::delayForChange() const
{
    if (!sinceWrite.isValid())
        return SettleMs;
    // Last write started 500 ms ago: 2000 - 500 = 1500 ms; 1900 ms ago: 100 is raised to 1000; 3 s
    // ago: -1000 is raised to 1000.
    return std::clamp(SpacingMs - static_cast<int>(sinceWrite.elapsed()), SettleMs, SpacingMs);
}

void StateSaver::writeDue()
{
    stage();
    writing = true;
    changedWhileWriting = false;
    // Spacing counts from the start of a write, not from its end.
    sinceWrite.start();
    emit writeRequested();
}

void StateSaver::writeFinished(const QString& problem)
{
    writing = false;
    reportProblem(problem);
    if (changedWhileWriting) {
        changedWhileWriting = false;
        changed();
    }
}

void StateSaver::reportProblem(const QString& problem)
{
    // One line when writing starts to fail and one when it works again, not
    // one every two seconds while the frequency is dragged.
    const QString file = QDir::toNativeSeparators(fileName);
    if (!problem.isEmpty() && problem != lastProblem) {
        qWarning().noquote()
            << QStringLiteral("settings: could not write %1: %2; trying again with the next change").arg(file, problem);
    } else if (problem.isEmpty() && !lastProblem.isEmpty()) {
        qWarning().noquote() << QStringLiteral("settings: %1 written again").arg(file);
    }
    lastProblem = problem;
}
