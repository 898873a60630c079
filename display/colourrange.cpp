#include "display/colourrange.h"

#include <utility>

#include <QSettings>

#include "core/commands.h"
#include "core/commandtable.h"
#include "items/fftgraph.h"

ColourRange::ColourRange(QSettings* settings, FFTGraph* graph, Hooks hooks)
    : settings(settings)
    , graph(graph)
    , hooks(std::move(hooks))
{
    const int min = commandSpec(WATERFALL_MIN)->slider.start;
    const int max = commandSpec(WATERFALL_MAX)->slider.start;
    graph->setMin(min);
    graph->setMax(max);
    autoRange.restart({ min, max });
    frameClock.start();
}

QString ColourRange::key(const QString& identity)
{
    QString key;
    for (const QChar c : identity)
        key += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : QChar('_');
    return QStringLiteral("AutoRange/") + key;
}

void ColourRange::setServerIdentity(const QString& identity)
{
    if (identity == serverIdentity)
        return;
    writeSettings();
    serverIdentity = identity;
    readSettings();
}

void ColourRange::readSettings()
{
    if (serverIdentity.isEmpty())
        return;
    const QString k = key(serverIdentity);
    const bool enable = settings->value(k + "/enabled", true).toBool();
    bool minOk = false;
    bool maxOk = false;
    const int min = settings->value(k + "/min").toInt(&minOk);
    const int max = settings->value(k + "/max").toInt(&maxOk);
    // A damaged pair is ignored.
    const bool stored = minOk && maxOk && min < max && min >= -256 && max <= 256;
    if (enable) {
        // The range last used with this server is the best first guess.
        if (stored)
            autoRange.restart({ min, max });
        on = false;
        setEnabled(true);
        return;
    }
    on = true;
    setEnabled(false);
    // This server's own fixed range; the store takes it over.
    if (stored) {
        for (const auto& [id, value] : { std::pair { WATERFALL_MAX, max }, std::pair { WATERFALL_MIN, min } }) {
            if (hooks.value(id) != value)
                hooks.set(id, value);
        }
    }
}

void ColourRange::writeSettings() const
{
    if (serverIdentity.isEmpty())
        return;
    const QString k = key(serverIdentity);
    settings->setValue(k + "/enabled", on);
    const AutoRange::Range range
        = on ? autoRange.range() : AutoRange::Range { hooks.value(WATERFALL_MIN), hooks.value(WATERFALL_MAX) };
    if (range.min < range.max) {
        settings->setValue(k + "/min", range.min);
        settings->setValue(k + "/max", range.max);
    }
}

void ColourRange::setEnabled(bool enable)
{
    const bool changed = enable != on;
    on = enable;
    hooks.show(AUTO_RANGE, on ? 1 : 0);
    if (on) {
        // From the range on the screen, or the one last used with this
        // server, quickly to the noise of the next frames.
        autoRange.restart();
        apply();
    } else if (changed) {
        // The range on the screen stays; the store keeps it from now on.
        hooks.report(WATERFALL_MIN, hooks.value(WATERFALL_MIN));
        hooks.report(WATERFALL_MAX, hooks.value(WATERFALL_MAX));
    }
    writeSettings();
}

void ColourRange::followNewConditions()
{
    if (on && !keyed)
        autoRange.restart();
}

void ColourRange::setKeyed(bool isKeyed)
{
    if (keyed && !isKeyed && on)
        // The receiver's levels come back after the pause: catch up quickly.
        autoRange.restart();
    keyed = isKeyed;
}

void ColourRange::frame(const uchar* bytes, int size)
{
    if (on && !keyed && autoRange.addFrame(bytes, size, frameClock.elapsed()))
        apply();
}

void ColourRange::apply()
{
    const AutoRange::Range range = autoRange.range();
    // Max first: a new Min above the old Max would push Max up by itself.
    graph->setMax(range.max);
    graph->setMin(range.min);
    hooks.show(WATERFALL_MAX, range.max);
    hooks.show(WATERFALL_MIN, range.min);
    writeSettings();
}

void ColourRange::endChanged(bool fromStore, int id, int par)
{
    if (on) {
        if (fromStore) {
            // A stored value replayed while the range is automatic: the
            // sliders go back to the range in use.
            apply();
            return;
        }
        // The user took the range in hand: the other end stays where it is
        // shown, and the store learns it.
        const int other = id == WATERFALL_MIN ? WATERFALL_MAX : WATERFALL_MIN;
        on = false;
        hooks.show(AUTO_RANGE, 0);
        hooks.report(AUTO_RANGE, 0);
        hooks.report(other, hooks.value(other));
    }
    if (id == WATERFALL_MAX)
        graph->setMax(par);
    else
        graph->setMin(par);
    writeSettings();
}
