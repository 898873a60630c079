/*
 * Tests the static KeyMap::actionFor, which turns a Qt key code together with an X11 key code into
 * an Action made of a kind, a command id and a parameter. Each table row pairs a key with the
 * action it must yield. The keypad rows show that a known X11 key code wins over the Qt key, so
 * keypad keys act as menu buttons even when Num Lock is off. The other rows show what happens when
 * the key code is unknown or beyond 255: the Qt key alone decides, and keys with no entry yield
 * Nothing.
 */
#include "display/keymap.h"

#include "core/commands.h"

#include <QtTest>

// Registers the enum so it can be a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(KeyMap::Kind)

class TestKeyMap : public QObject {
    Q_OBJECT

private slots:
    void actionFor_data();
    void actionFor();
};

void TestKeyMap::actionFor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<KeyMap::Kind>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("par");

    // The keypad positions take the MENU parameters of F1 to F12, so keypad 0 acts like F1 and
    // keypad Enter like F12.
    const KeyMap::Kind command = KeyMap::Kind::Command;
    // With Num Lock off the keypad sends cursor and editing keys: the X11
    // key code decides before the key does.
    QTest::newRow("keypad 0 as Insert") << int(Qt::Key_Insert) << 90u << command << int(MENU) << 0;
    QTest::newRow("keypad point as Delete") << int(Qt::Key_Delete) << 91u << command << int(MENU) << 1;
    QTest::newRow("keypad 1") << int(Qt::Key_1) << 87u << command << int(MENU) << 2;
    QTest::newRow("keypad 3 as PageDown") << int(Qt::Key_PageDown) << 89u << command << int(MENU) << 4;
    QTest::newRow("keypad 4 as Left") << int(Qt::Key_Left) << 83u << command << int(MENU) << 5;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << 84u << command << int(MENU) << 6;
    QTest::newRow("keypad 6 as Right") << int(Qt::Key_Right) << 85u << command << int(MENU) << 7;
    QTest::newRow("keypad 7") << int(Qt::Key_7) << 79u << command << int(MENU) << 8;
    QTest::newRow("keypad 8 as Up") << int(Qt::Key_Up) << 80u << command << int(MENU) << 9;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << 81u << command << int(MENU) << 10;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 104u << command << int(MENU) << 11;
    // Keypad 2 and the operator keys are ordinary keys.
    QTest::newRow("keypad 2 is a digit") << int(Qt::Key_2) << 88u << command << int(NUMBER) << 2;
    // With the Qt key Down, the same key code 88 follows the Down arrow and raises the volume.
    QTest::newRow("keypad 2 as Down") << int(Qt::Key_Down) << 88u << KeyMap::Kind::VolumeUp << 0 << 0;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << 86u << command << int(FREQ_STEP_UP) << 0;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << 82u << command << int(FREQ_STEP_DOWN) << 0;
    // Neither key code 63 nor Qt::Key_Asterisk has an entry, so the result is Nothing.
    QTest::newRow("keypad multiply") << int(Qt::Key_Asterisk) << 63u << KeyMap::Kind::Nothing << 0 << 0;
    // Only key codes up to 255 are looked up: 346 is not keypad 0.
    QTest::newRow("scan code beyond 255") << int(Qt::Key_Insert) << 346u << KeyMap::Kind::Nothing << 0 << 0;
    // The same key code 346 with Qt::Key_0 falls back to the Qt key and gives digit 0.
    QTest::newRow("scan code 90 + 256") << int(Qt::Key_0) << 346u << command << int(NUMBER) << 0;

    QTest::newRow("digit 0") << int(Qt::Key_0) << 19u << command << int(NUMBER) << 0;
    QTest::newRow("digit 9") << int(Qt::Key_9) << 18u << command << int(NUMBER) << 9;
    // The main Delete key, key code 119, gives NUMBER with parameter 10, just past the digits 0 to
    // 9.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 119u << command << int(NUMBER) << 10;
    QTest::newRow("Return") << int(Qt::Key_Return) << 36u << command << int(INPUT_FREQ) << 0;
    QTest::newRow("F1") << int(Qt::Key_F1) << 67u << command << int(MENU) << 0;
    QTest::newRow("F12") << int(Qt::Key_F12) << 96u << command << int(MENU) << 11;
    // F13 lies beyond the twelve menu positions and gives Nothing.
    QTest::newRow("F13") << int(Qt::Key_F13) << 191u << KeyMap::Kind::Nothing << 0 << 0;
    QTest::newRow("right arrow") << int(Qt::Key_Right) << 114u << command << int(FREQ_STEP_UP) << 0;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << 113u << command << int(FREQ_STEP_DOWN) << 0;
    QTest::newRow("Space") << int(Qt::Key_Space) << 65u << KeyMap::Kind::ToggleTransmit << 0 << 0;
    QTest::newRow("F") << int(Qt::Key_F) << 41u << KeyMap::Kind::ToggleFullScreen << 0 << 0;
    // Both arrows raise the volume; only the volume key lowers it.
    QTest::newRow("Up") << int(Qt::Key_Up) << 111u << KeyMap::Kind::VolumeUp << 0 << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << 116u << KeyMap::Kind::VolumeUp << 0 << 0;
    QTest::newRow("volume up") << int(Qt::Key_VolumeUp) << 123u << KeyMap::Kind::VolumeUp << 0 << 0;
    QTest::newRow("volume down") << int(Qt::Key_VolumeDown) << 122u << KeyMap::Kind::VolumeDown << 0 << 0;
    // The A key gives AUTO_RANGE with parameter 1, not 0.
    QTest::newRow("A: automatic colour range") << int(Qt::Key_A) << 38u << command << int(AUTO_RANGE) << 1;
    QTest::newRow("R: recording") << int(Qt::Key_R) << 27u << KeyMap::Kind::ToggleRecord << 0 << 0;
    QTest::newRow("B") << int(Qt::Key_B) << 56u << KeyMap::Kind::Nothing << 0 << 0;
    // A key code of 0 is not in the table either, and B has no Qt key action, so the result is
    // Nothing.
    QTest::newRow("no scan code") << int(Qt::Key_B) << 0u << KeyMap::Kind::Nothing << 0 << 0;
}

void TestKeyMap::actionFor()
{
    QFETCH(int, key);
    QFETCH(uint, scanCode);
    QFETCH(KeyMap::Kind, kind);
    QFETCH(int, id);
    QFETCH(int, par);
    const KeyMap::Action action = KeyMap::actionFor(key, scanCode);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.id, id);
    QCOMPARE(action.par, par);
}

// No widget is built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestKeyMap)
#include "tst_keymap.moc"
