/*
 * Tests MenuPanel, which writes a menu page's entry texts into twelve menu button descriptors. It
 * also marks the entries whose value matches the command values in a shared int array.
 * startOnRoot() binds the descriptors and shows the root page, and show() switches to another
 * page. updateMarks() recomputes the marks after a value changes, and relabel() rewrites only the
 * texts after the server list changes. paintedActive() checks the marks by painting each button
 * rather than by asking the panel.
 */
#include "display/menupanel.h"

#include "core/commands.h"
#include "display/servermenumodel.h"
#include "display/touchlayout.h"
#include "items/buttondescriptor.h"
#include "items/textbutton.h"

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets MenuPage serve as a QTest column.
Q_DECLARE_METATYPE(MenuPage)

// Twelve menu buttons as a layout leaves them: placed, with command MENU,
// texts empty, and (when withItems) a button item on each.
class MenuButtons {
public:
    // Without settings no items are made, so only the texts and values can be checked. The tests
    // that paint pass settings.
    explicit MenuButtons(QSettings* settings = nullptr)
    {
        for (ButtonDescriptor& d : descriptors) {
            d.command = MENU;
            d.width = 80;
            d.height = 36;
        }
        if (!settings)
            return;
        for (int p = 0; p < MenuButtonCount; ++p) {
            items[p] = std::make_unique<TextButton>(settings, &descriptors[p]);
            // The descriptor points back at its item, which lets the panel reach the button; the
            // unique_ptr array owns the items.
            descriptors[p].item = items[p].get();
        }
    }

    ButtonDescriptor descriptors[MenuButtonCount];
    std::unique_ptr<TextButton> items[MenuButtonCount];
};

class TestMenuPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsOnRootBeforeItemsExist();
    void showWritesEveryPosition();
    void entryAt_data();
    void entryAt();
    void marks_data();
    void marks();
    void serverListRelabelsButKeepsMarks();

private:
    static QStringList texts(const MenuButtons& buttons);
    static QList<int> paintedActive(const MenuButtons& buttons);

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    // Indexed by command id and handed to the panel by pointer; a test changes entries here and
    // the panel reads them. init() zeroes the array before each test.
    int values[LabelTableRows] = {};
    ServerMenuModel servers;
};

void TestMenuPanel::initTestCase()
{
    QVERIFY(dir.isValid());
    // One settings file serves the whole test case; TextButton takes it at construction.
    settings = std::make_unique<QSettings>(dir.filePath("menupanel.conf"), QSettings::IniFormat);
}

void TestMenuPanel::init()
{
    std::fill(std::begin(values), std::end(values), 0);
    // Assigning a fresh model clears any server list that an earlier test set.
    servers = ServerMenuModel();
}

QStringList TestMenuPanel::texts(const MenuButtons& buttons)
{
    QStringList result;
    for (const ButtonDescriptor& d : buttons.descriptors)
        result << d.texts.join('|');
    return result;
}

// The active background starts with "#2828af" where the idle one starts
// with "#282828"; the corner just inside the frame shows which is drawn.
QList<int> TestMenuPanel::paintedActive(const MenuButtons& buttons)
{
    QList<int> result;
    for (int p = 0; p < MenuButtonCount; ++p) {
        const ButtonDescriptor& d = buttons.descriptors[p];
        // The image has the button's size and is filled white first, so any unpainted pixel stays
        // white.
        QImage image(d.width, d.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The button is painted with no style option and no widget.
        d.item->paint(&painter, nullptr, nullptr);
        painter.end();
        if (image.pixelColor(3, 3) == QColor("#2828af"))
            result << p;
    }
    return result;
}

void TestMenuPanel::startsOnRootBeforeItemsExist()
{
    MenuButtons buttons;
    MenuPanel panel(values, &servers);
    // Before startOnRoot() no page is shown, and entryAt() returns null.
    QCOMPARE(panel.shown(), nullptr);
    QCOMPARE(panel.entryAt(0), nullptr);
    panel.startOnRoot(buttons.descriptors);
    QCOMPARE(panel.shown(), rootMenu());
    QCOMPARE(texts(buttons),
        (QStringList { "Freq", "Display", "Band", "Filt Lo", "Filt Hi", "Att", "AGC", "Server", "MRecall", "MStore",
            "FFT Size", "-> next" }));
    // Each button's first value holds its own position, from 0 to 11.
    for (int p = 0; p < MenuButtonCount; ++p)
        QCOMPARE(buttons.descriptors[p].values[0], p);
}

// Each button keeps exactly one text; an empty position shows an empty one.
void TestMenuPanel::showWritesEveryPosition()
{
    MenuButtons buttons;
    MenuPanel panel(values, &servers);
    panel.startOnRoot(buttons.descriptors);
    panel.show(menuPage(MenuPage::Display));
    // On the Display page, position 0 goes back and position 1 is left empty.
    QCOMPARE(texts(buttons).mid(0, 2), (QStringList { "<- back", "" }));
    QCOMPARE(texts(buttons).mid(6), (QStringList { "", "fixed range", "auto range", "", "", "" }));
    panel.show(menuPage(MenuPage::Root2));
    QCOMPARE(texts(buttons).mid(0, 2), (QStringList { "<- back", "Settings" }));
    // Root2 has no entries at positions 10 and 11, and those buttons get empty texts.
    QCOMPARE(texts(buttons).at(10), QString());
    QCOMPARE(texts(buttons).at(11), QString());
    for (const ButtonDescriptor& d : buttons.descriptors)
        QCOMPARE(d.texts.size(), 1);
}

void TestMenuPanel::entryAt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("exists");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 11 << true;
    // Any position outside 0 to 11 yields null.
    QTest::newRow("end marker") << 12 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestMenuPanel::entryAt()
{
    QFETCH(int, position);
    QFETCH(bool, exists);
    MenuButtons buttons;
    MenuPanel panel(values, &servers);
    panel.startOnRoot(buttons.descriptors);
    const MenuEntry* entry = panel.entryAt(position);
    QCOMPARE(entry != nullptr, exists);
    if (exists)
        QCOMPARE(entry, &rootMenu()->entries[position]);
}

void TestMenuPanel::marks_data()
{
    QTest::addColumn<MenuPage>("page");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("active");

    // Titles and "<- back" set no command: value 0 everywhere marks none.
    QTest::newRow("root, all 0") << MenuPage::Root << int(MODE) << 0 << QList<int> {};
    // Mode values do not map to positions by a fixed offset: 1 marks position 3, 3 marks 5 and 6
    // marks 6.
    QTest::newRow("mode USB") << MenuPage::Mode << int(MODE) << 1 << QList<int> { 3 };
    QTest::newRow("mode CW") << MenuPage::Mode << int(MODE) << 3 << QList<int> { 5 };
    QTest::newRow("mode AM") << MenuPage::Mode << int(MODE) << 6 << QList<int> { 6 };
    // A value that no entry carries marks nothing.
    QTest::newRow("mode beyond the entries") << MenuPage::Mode << int(MODE) << 99 << QList<int> {};
    // Digit n sits at position n + 1, after "<- back".
    QTest::newRow("number pad 0") << MenuPage::NumberPad << int(NUMBER) << 0 << QList<int> { 1 };
    QTest::newRow("number pad 7") << MenuPage::NumberPad << int(NUMBER) << 7 << QList<int> { 8 };
    // On the second server page, server 12 is marked at position 3.
    QTest::newRow("second server page") << MenuPage::Servers2 << int(CONNECT_SERVER) << 12 << QList<int> { 3 };
}

// The marks follow the values: set when a page is shown and again after
// every value change, and painted by the buttons.
void TestMenuPanel::marks()
{
    QFETCH(MenuPage, page);
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QList<int>, active);

    MenuButtons buttons(settings.get());
    MenuPanel panel(values, &servers);
    panel.startOnRoot(buttons.descriptors);
    // The value is set before show(), so the marks come from show() itself.
    values[id] = value;
    panel.show(menuPage(page));
    QList<int> computed;
    for (int p = 0; p < MenuButtonCount; ++p) {
        if (panel.entryActive(p))
            computed << p;
    }
    QCOMPARE(computed, active);
    // The painted marks must equal what entryActive() reports.
    QCOMPARE(paintedActive(buttons), active);

    // A value that no entry carries clears the marks of the page shown.
    values[id] = -12345;
    panel.updateMarks();
    QCOMPARE(paintedActive(buttons), QList<int> {});
}

// A new server list rewrites the texts of the page shown; the marks stay
// until the next value arrives.
void TestMenuPanel::serverListRelabelsButKeepsMarks()
{
    MenuButtons buttons(settings.get());
    MenuPanel panel(values, &servers);
    panel.startOnRoot(buttons.descriptors);
    values[CONNECT_SERVER] = 2;
    panel.show(menuPage(MenuPage::Servers1));
    // With no server list, the server entries read "-".
    QCOMPARE(texts(buttons).mid(1, 3), (QStringList { "-", "-", "-" }));
    // Value 2 is marked at position 3 on the first server page.
    QCOMPARE(paintedActive(buttons), QList<int> { 3 });

    values[CONNECT_SERVER] = 0;
    // The value changes, but nothing recomputes the marks yet.
    servers.setServers({ "local", "remote" }, { "this machine", "a far one" });
    panel.relabel();
    // The two servers fill positions 1 and 2, and position 3 keeps "-".
    QCOMPARE(texts(buttons).mid(0, 4), (QStringList { "<- back", "local", "remote", "-" }));
    QCOMPARE(paintedActive(buttons), QList<int> { 3 });

    panel.updateMarks();
    // Value 0 now marks position 1, the first server.
    QCOMPARE(paintedActive(buttons), QList<int> { 1 });
}

QTEST_MAIN(TestMenuPanel)
#include "tst_menupanel.moc"
