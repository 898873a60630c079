/*
 * Holds the band plan in three global arrays: built-in band edges and a transmit level of 100 per
 * band. readBandPlan overwrites each cell from the settings, and bandOfFrequency maps a frequency
 * to a band index by scanning those arrays. Stored edges only count for lookups made after
 * readBandPlan has run.
 */
#include "core/bandplan.h"

#include "core/settingsutil.h"

#include <QDebug>
#include <QSettings>

// Band 0 spans 0 to 0. Any frequency outside the other bands also lands in band 0 through the
// fallback in bandOfFrequency.
int bandMin[BandCount] = { 0, 1810000, 3500000, 7000000, 10100000, 14000000, 18068000, 21000000, 24890000, 28000000,
    50000000, 472000, 135700 };
int bandMax[BandCount] = { 0, 2000000, 3800000, 7200000, 10150000, 14350000, 18168000, 21450000, 24990000, 29700000,
    51000000, 479000, 137800 };
int bandTxLevel[BandCount] = { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100 };

void readBandPlan(QSettings* settings)
{
    settings->beginGroup("Common");
    settings->beginReadArray("HamBand");
    for (int k = 0; k < BandCount; ++k) {
        settings->setArrayIndex(k);
        // The cell's current value is passed as the fallback, so a missing key keeps the built-in
        // edge or the level.
        bandMin[k] = readIntSetting(settings, "bandMin", bandMin[k]);
        bandMax[k] = readIntSetting(settings, "bandMax", bandMax[k]);
        bandTxLevel[k] = readIntSetting(settings, "bandTxLevel", bandTxLevel[k]);
        // Kept as stored, but no frequency can fall into such a band, so its
        // band memory would never be used: worth a line for whoever edited it.
        if (bandMin[k] > bandMax[k]) {
            qWarning().noquote() << QStringLiteral("settings: %1 is %2, above bandMax %3; no frequency is in band %4")
                                        .arg(settingPath(settings, QStringLiteral("bandMin")))
                                        .arg(bandMin[k])
                                        .arg(bandMax[k])
                                        .arg(k);
        }
    }
    settings->endArray();
    settings->endGroup();
}

int bandOfFrequency(int frequency)
{
    // Bands are tried in index order and the first match wins. With overlapping edited ranges,
    // 14100000 goes to band 5 before any later band that also covers it.
    for (int k = 0; k < BandCount; ++k) {
        if (bandMin[k] <= frequency && frequency <= bandMax[k])
            return k;
    }
    return 0;
}
