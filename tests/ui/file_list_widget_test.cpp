// The image list's widget: what a run changes on its items repaints them without laying out
// the whole list, while a change that can move items still does.
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/FileListWidget.h"

namespace vantrel::uitest {
namespace {

class TCountingList final : public TFileListWidget {
 public:
  void doItemsLayout() override {
    ++Layouts;
    TFileListWidget::doItemsLayout();
  }
  int Layouts = 0;
};

class FileListWidget : public TWindowTest {};

QIcon Square(Qt::GlobalColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(color);
  return QIcon(pixmap);
}

TEST_F(FileListWidget, ARunsItemChangesLayOutNothingButATextChangeDoes) {
  TCountingList list;
  list.setIconSize(QSize(16, 16));
  list.resize(300, 200);
  for (int i = 0; i < 50; ++i) list.addItem(new QListWidgetItem(Square(Qt::red), QStringLiteral("file%1.png").arg(i)));
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QCoreApplication::processEvents();

  const struct {
    const char* Name;
    std::function<void(QListWidgetItem&)> Change;
  } neutral[] = {
      {"state", [](QListWidgetItem& item) { item.setData(Qt::UserRole, 2); }},
      {"icon", [](QListWidgetItem& item) { item.setIcon(Square(Qt::green)); }},
      {"tooltip", [](QListWidgetItem& item) { item.setToolTip(QStringLiteral("why it failed")); }},
      {"description",
       [](QListWidgetItem& item) { item.setData(Qt::AccessibleDescriptionRole, QStringLiteral("Failed")); }},
  };
  for (const auto& change : neutral) {
    SCOPED_TRACE(change.Name);
    list.Layouts = 0;
    change.Change(*list.item(10));
    list.scrollToItem(list.item(40));  // asks for the items' places, as the window's run does
    QCoreApplication::processEvents();
    EXPECT_EQ(list.Layouts, 0);
  }
  EXPECT_EQ(list.item(10)->toolTip(), "why it failed");

  // A longer name is laid out again, in a row as wide as the list like every other.
  list.Layouts = 0;
  list.item(10)->setText(QStringLiteral("a much longer file name than any other, longer than the list is wide.png"));
  QCoreApplication::processEvents();
  EXPECT_GE(list.Layouts, 1);
  EXPECT_EQ(list.visualItemRect(list.item(10)).width(), list.viewport()->width());
  EXPECT_EQ(list.visualItemRect(list.item(11)).width(), list.viewport()->width());
}

TEST_F(FileListWidget, OnlyRolesThatCannotChangeASizeAreNeutral) {
  const struct {
    QList<int> Roles;
    bool Neutral;
  } cases[] = {
      {{}, false},  // unknown: anything may have changed
      {{Qt::DecorationRole}, true},
      {{Qt::ToolTipRole, Qt::AccessibleDescriptionRole}, true},
      {{Qt::UserRole + 1}, true},
      {{Qt::DisplayRole, Qt::EditRole}, false},
      {{Qt::ToolTipRole, Qt::FontRole}, false},
      {{Qt::SizeHintRole}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TFileListWidget::SizeNeutral(c.Roles), c.Neutral) << c.Roles.size();
}

TEST_F(FileListWidget, TheWindowsImageListIsTheFileListWidget) {
  MakeForm();
  EXPECT_NE(qobject_cast<TFileListWidget*>(Find<QListWidget>("LV_Files")), nullptr);
}

}  // namespace
}  // namespace vantrel::uitest
