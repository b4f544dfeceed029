#pragma once
// Writing chosen columns of a table document to a plain text file: a three-page wizard that
// picks the columns (remembered per document kind and form), shows the text and names the file
// (the last one remembered per data file). The file is GBK, one line per row, the values
// separated by a tab, every line ended by CR LF.
#include <QWizard>
#include <QWizardPage>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SmTextFileSafely.h"
#include "ui/SmListCtrl.h"

class QPlainTextEdit;
class CSmDatabase;
class CSmDoc;
class CSmEdit;

// The parameter rows: the chosen columns per kind and form, the last file written.
constexpr long kSmTextColumnsCs = 1358;
constexpr long kSmLastTextFileCs = 9139;
constexpr long kSmLastTextFileCsN = 2;

// " 0 2 5 " style text of a choice, and whether column `index` is in such a text.
std::string SmTextColumnChoice(const std::vector<int>& columns);
bool SmTextColumnChosen(const std::string& choice, int index);
// What parts a field or ends its line where a tab-separated file is read: tab, line feed,
// vertical tab, form feed and carriage return.
inline constexpr std::string_view kSmFieldBreakers = "\t\n\v\f\r";
// A cell's text as one field of a tab-separated line: each of kSmFieldBreakers in it becomes one
// plain space, so that the field neither splits nor ends its line.
std::string SmTabSeparatedField(std::string text);
// The text of the document's rows for the shown columns listed: the values of a row separated
// by a tab, an empty cell of a number column as "0", each row ended by `lineEnd`.
std::string SmBuildSaveAsText(const CSmDoc& doc, const std::vector<int>& columns,
                              const std::string& lineEnd);

// What a kind of document recorded, in the clerk's words, of a file written to the temporary
// file given: empty when nothing, none when it cannot tell.
using SmTextFileRecordTeller =
    std::function<std::optional<std::string>(const std::string& temporary, CSmDatabase* db)>;
// Sets what documents of template `templateNumber` tell of the files their exports wrote. An
// export to a name asks every kind of document about the files earlier exports to that name
// left, whichever document wrote them: a file that holds what one recorded is never removed.
void SmSetTextFileRecordTeller(int templateNumber, SmTextFileRecordTeller teller);
// What was recorded of that file: the first kind's record that is not empty; none when a kind
// cannot tell and none recorded it; else empty.
std::optional<std::string> SmTextFileRecordOfAny(const std::string& temporary, CSmDatabase* db);
// Tells the clerk, a box each, of the files earlier exports to `path` left: with its record and
// where it is now.
void SmTellTextFilesFound(const std::string& path, const std::vector<SmTextFileFound>& found);

// The shown columns of the document with the texts of the settings column list.
class CSaveAsTextColList : public CSmListCtrl {
  Q_OBJECT
 public:
  CSaveAsTextColList(CSmDoc& doc, QWidget* parent);

  // One row per shown column, checked when its index is in the stored choice.
  void Fill(const std::string& choice);
  std::vector<int> CheckedColumns() const;

  bool IsCommandEnabled(unsigned id) override;
  bool OnCommand(unsigned id) override;
  void CustomizeContextMenu(QMenu* popup) override;
  Qt::Alignment GetColumnFormat(int column) override;
  std::vector<unsigned> GetIconIds() override { return {626}; }

 signals:
  void ChecksChanged();

 private:
  CSmDoc& m_doc;
};

class CSaveAsTextPage1 : public QWizardPage {
  Q_OBJECT
 public:
  CSaveAsTextPage1(CSmDoc& doc, QWidget* parent = nullptr);
  bool isComplete() const override;
  bool validatePage() override { return isComplete(); }
  CSaveAsTextColList* List() const { return m_list; }

 private:
  CSmDoc& m_doc;
  CSaveAsTextColList* m_list;
};

class CSaveAsTextPage2 : public QWizardPage {
  Q_OBJECT
 public:
  CSaveAsTextPage2(CSmDoc& doc, QWidget* parent = nullptr);
  // Builds the preview and the file text from the columns checked on page 1.
  void BuildText(const std::vector<int>& columns, std::string& fileText);
  QPlainTextEdit* Preview() const { return m_preview; }

 private:
  CSmDoc& m_doc;
  QPlainTextEdit* m_preview;
};

class CSaveAsTextPage3 : public QWizardPage {
  Q_OBJECT
 public:
  CSaveAsTextPage3(CSmDoc& doc, QWidget* parent = nullptr);
  void initializePage() override;
  // Finish: writes the file, stores the choice and the path, logs; false keeps the wizard, the
  // choice of columns stored all the same when the file was refused (not when it failed).
  bool validatePage() override;
  void OnBrowse();

  std::string m_fileName;
  std::string m_tips;
  std::string m_fileText;
  std::string m_choice;
  std::vector<int> m_columns;  // the shown columns the file holds

 private:
  std::string ProposedFileName() const;
  // How Finish ended: the file written (at its name, or kept beside at `m_kept`), refused (by
  // the clerk or the document), or not written for a failure.
  enum class Finish { Written, Refused, Failed };
  // Checks, asks and writes the file, and tells the clerk how it ended.
  Finish WriteFile();
  // After the document refused the file: when it read its rows again meanwhile, the wizard goes
  // back to the preview of those rows, so that Finish writes what is shown.
  void ShowRowsReadAgain();
  // After the document recorded the file, when it could not take its name: where it is, or that
  // it is gone with its folder, and what the document recorded, in one box.
  void TellWhereKept(const SmTextFileWrite& written);
  void StoreChoice();
  void StorePath();

  CSmDoc& m_doc;
  CSmEdit* m_name;
  bool m_named = false;
  std::string m_kept;  // where the last file written is kept, when not at its name
};

class CSaveAsTextSheet : public QWizard {
  Q_OBJECT
 public:
  // Control ids (object names of the controls) of the pages and the wizard's buttons.
  enum ControlId : int {
    kTips = 1004,
    kFileName = 1005,
    kBrowse = 1032,
    kNext = 12324,
    kFinish = 12325,
  };

  CSaveAsTextSheet(CSmDoc& doc, QWidget* parent = nullptr);

  CSaveAsTextPage1* Page1() const { return m_page1; }
  CSaveAsTextPage2* Page2() const { return m_page2; }
  CSaveAsTextPage3* Page3() const { return m_page3; }

 private:
  CSaveAsTextPage1* m_page1;
  CSaveAsTextPage2* m_page2;
  CSaveAsTextPage3* m_page3;
};

// The folder of the last text file written in this run, else the home folder.
std::string SmTextFileFolder();
