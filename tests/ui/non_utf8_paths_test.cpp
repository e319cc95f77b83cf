// File names that are no UTF-8 go through the window byte for byte: added by the dialog, the
// command line, a folder scan or a drop; processed by a run; opened and exported.
#include <QClipboard>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "localization/Languages.h"
#include "ui/CommandLine.h"
#include "ui/LanguageMenu.h"
#include "ui/LocalPaths.h"

namespace vantrel::uitest {
namespace {

const std::string BadName = "bad\xff\xfename.jpg";
const std::string BadFolder = "dir\xfe";

class NonUtf8PathTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    UseSmallOutputs(false);
    // A real JPEG under the name, in a folder whose name is no UTF-8 either.
    Folder = Scratch.Path().toStdString() + "/" + BadFolder;
    std::filesystem::create_directories(Folder);
    Source = Folder + "/" + BadName;
    std::filesystem::rename(Scratch.Image("plain.jpg").toStdString(), Source);
    ASSERT_TRUE(std::filesystem::is_regular_file(Source));
  }
  // How Qt shows the name: its bytes replaced where they are no UTF-8.
  static QString Shown(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

  TScratchFolder Scratch;
  std::string Folder;
  std::string Source;
};

TEST_F(NonUtf8PathTest, EveryWayIntoTheListKeepsTheBytes) {
  ASSERT_NE(QFile::encodeName(Shown(Source)).toStdString(), Source) << "the name survives Qt's strings";
  const std::string percentEncoded =
      "file://" + QByteArray::fromStdString(Source).toPercentEncoding("/").toStdString() + "\r\n";
  const std::function<void(TFormMain&)> ways[] = {
      [&](TFormMain&) {
        SetDialogHandler(
            {[&](const TOpenFilesRequest&) { return std::optional<QStringList>(QStringList{Shown(Source)}); }, {}, {}, {}, {}});
        Action("ActionAddFiles")->trigger();
      },
      [&](TFormMain&) {
        SetDialogHandler({{}, [&](const QString&) { return std::optional<QString>(Shown(Folder)); }, {}, {}, {}});
        Action("ActionAddFolder")->trigger();
      },
      [&](TFormMain& form) { ProcessCommandLine(form, std::vector<std::string>{Source}); },
      [&](TFormMain& form) { ProcessCommandLine(form, std::vector<std::string>{Folder}); },
      [&](TFormMain& form) {
        QMimeData data;  // as a file manager puts it: the bytes percent-encoded
        data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(percentEncoded));
        DropOn(form, data);
      },
  };
  int way = 0;
  for (const auto& add : ways) {
    MakeForm();
    add(*Form);
    ASSERT_EQ(ListCount(), 1) << "way " << way;
    EXPECT_EQ(Form->ItemPath(0), Source) << "way " << way;
    EXPECT_EQ(ListTexts().value(0), Shown(Source)) << "way " << way;
    Form.reset();
    ++way;
  }
}

TEST_F(NonUtf8PathTest, RunOpenAndExportUseTheBytes) {
  MakeForm();
  Form->AddPaths(std::vector<std::string>{Source});
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed}));
  const std::string output = Folder + "/out/" + BadName;
  EXPECT_TRUE(std::filesystem::is_regular_file(output)) << "written under the same bytes";

  TUrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
  Find<QListWidget>("LV_Files")->item(0)->setSelected(true);
  Action("ActionOpenSelected")->trigger();
  Action("ActionOpenContainingFolder")->trigger();  // no file manager on the bus: the folder opens
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(recorder.Opened.size(), 2);
  EXPECT_EQ(PathOfUrl(recorder.Opened[0]), Source);
  EXPECT_EQ(PathOfUrl(recorder.Opened[1]), Folder);
  EXPECT_TRUE(Boxes.Shown.empty());

  Action("ActionExportPathsToClipboard")->trigger();
  const QMimeData* exported = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported->text(), Shown(Source) + QStringLiteral("\r\n"));
  ASSERT_EQ(exported->urls().size(), 1);
  EXPECT_EQ(PathOfUrl(exported->urls()[0]), Source);
}

// A program folder whose name is no UTF-8: the translations are listed and their flags shown.
TEST_F(NonUtf8PathTest, LanguageFlagsInAFolderWithSuchAName) {
  const std::string languages = Folder + "/Languages";
  std::filesystem::create_directories(languages + "/Flags");
  std::ofstream(languages + "/x.de.po") << "msgid \"\"\nmsgstr \"\"\n\"X-Language-Name: German\\n\"\n"
                                           "\"X-Country: DE\\n\"\n\n";
  QImage flag(16, 11, QImage::Format_RGB32);
  flag.fill(Qt::red);
  ASSERT_TRUE(flag.save(Scratch.Path("de.png"), "PNG"));
  std::filesystem::rename(Scratch.Path("de.png").toStdString(), languages + "/Flags/de.png");
  Languages() = TLanguages{};
  Languages().LanguageCode = "DEFAULT";
  QWidget owner;
  QMenu menu;
  BuildLanguageMenu(menu, &owner, languages, languages + "/Flags");
  QAction* german = nullptr;
  for (QAction* action : menu.actions())
    if (QString(action->text()).remove('&') == QStringLiteral("German")) german = action;
  ASSERT_NE(german, nullptr);
  EXPECT_FALSE(german->icon().isNull()) << "the flag was not read";
  Languages() = TLanguages{};
  EXPECT_TRUE(Boxes.Shown.empty());
}

// Text that Qt decoded from a listing is found again in the folder; other text is encoded.
TEST_F(NonUtf8PathTest, PathOfTextFindsTheEntryBehindReplacementCharacters) {
  EXPECT_EQ(PathOfText(Shown(Source)), Source);
  EXPECT_EQ(PathOfText(Shown(Folder) + QStringLiteral("/")), Folder + "/");
  EXPECT_EQ(PathOfText(QString::fromUtf8("/tmp/\xc3\xa4 b.png")), "/tmp/\xc3\xa4 b.png");
  const QString missing = Shown(Folder) + QString::fromUtf8("/gone\xef\xbf\xbd.png");
  EXPECT_EQ(PathOfText(missing), QFile::encodeName(missing).toStdString());
  EXPECT_EQ(PathOfUrl(UrlOfPath(Source)), Source);
  EXPECT_EQ(PathOfUrl(QUrl(QStringLiteral("https://example.org/a"))), "");
}

}  // namespace
}  // namespace vantrel::uitest
