import QtQuick

// The third tab page, "文件截取": a shell around one file-cut page. The tab
// container creates it when the tab is chosen and drops it when another one
// is, so every visit starts from a new page with the defaults.
FileCutPage {
    objectName: "FileCutTab"
}
