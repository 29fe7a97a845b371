import QtQuick

// The content of the tab "霍尔轴测试": the Hall-axis test page itself, given
// the whole page area by the tab container.
HallTestPage {
    objectName: "HallTestTab"
}
