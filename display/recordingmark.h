#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// What the record buttons show while recording: "REC" and the elapsed time,
// renewed once a second.
class RecordingMark : public QObject {
    Q_OBJECT

public:
    explicit RecordingMark(QObject* parent = nullptr);

    void setRecording(bool on);
    // Empty while not recording; "REC 0:07", "REC 1:02:03".
    QString text() const;

signals:
    void changed(const QString& text);

private:
    QTimer timer;
    QElapsedTimer clock;
};
