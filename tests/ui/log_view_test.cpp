#include <gtest/gtest.h>

#include <QWidget>

#include "common/test_support.h"
#include "ui/dialogs.h"
#include "ui/log_view.h"

namespace twinmere {
namespace {

class RecordingDialogs : public UserDialogs {
public:
    void Message(QWidget*, const QString& text, const QString& title, BoxIcon icon) override {
        messages.push_back(text);
        titles.push_back(title);
        icons.push_back(icon);
    }
    bool Ask(QWidget*, const QString&, const QString&) override { return false; }
    QString PickFolder(QWidget*, const QString&) override { return {}; }
    std::vector<QString> messages, titles;
    std::vector<BoxIcon> icons;
};

TEST(ViewLog, MissingLogSaysSoWithoutIcon) {
    testing::TempDir dir;
    RecordingDialogs dialogs;
    ViewLog(dialogs, nullptr, QString::fromStdString(dir / "Twinmere.log"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], QString::fromUtf8("No Log File\xEF\xBC\x81"));
    EXPECT_EQ(dialogs.titles[0], QString());  // the application's title
    EXPECT_EQ(dialogs.icons[0], BoxIcon::None);
}

}  // namespace
}  // namespace twinmere
