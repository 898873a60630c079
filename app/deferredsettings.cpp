/*
 * A QSettings that drops its own queued write request, so pending changes stay in memory until
 * sync().
 */
#include "app/deferredsettings.h"

#include <QEvent>

DeferredSettings::DeferredSettings(const QString& organisation, const QString& application)
    : QSettings(organisation, application)
{
}

bool DeferredSettings::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest)
        return true;
    return QSettings::event(event);
}
