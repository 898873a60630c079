#pragma once

// The user-facing side of the system. The controller shows state through
// displaySet(), the active back-end feeds spectrum frames to fftData(), the
// downloaded server lists arrive at setServers(), and every user action
// leaves as command(origin, id, par).
//
// Concrete displays repeat the signal command(int, int, int) and their slots
// in their own meta-object, so a connection made by signature on the
// concrete object finds the concrete class's members.

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>

class Display_base : public QMainWindow {
    Q_OBJECT

public:
    explicit Display_base(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Display_base() override;

public slots:
    virtual void displaySet(int origin, int cmd, int par) = 0;
    virtual void fftData(QByteArray frame) = 0;
    virtual void setServers(QStringList names, QStringList descriptions) = 0;
    // Reserved start hook; nothing calls it.
    virtual void start() = 0;

signals:
    // A pure virtual signal: concrete displays declare it again (with
    // override) and moc gives each class its own body. moc refuses the
    // word "virtual" on a signal, so it is shown the plain declaration.
#ifdef Q_MOC_RUN
    void command(int origin, int cmd, int par);
#else
    virtual void command(int origin, int cmd, int par) = 0;
#endif
};
