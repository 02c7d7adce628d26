// SPDX-License-Identifier: GPL-3.0-or-later
// Save Unconverted and Save Converted through the Save dialog: what it shows
// and proposes, a name typed without an extension, and the question before an
// existing file is replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/save_dialog.h"
#include "shell/save_names.h"
#include "tests/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;

// A recording converted, and a folder of the test's own to save into.
class SaveDialogTest : public testing::Test {
protected:
    Harness h;
    fs::path dir;

    void SetUp() override {
        RecordFor(h, 1000);
        ASSERT_GT(h.Wave().File(1).length, 0u);
        dir = fs::path(h.TempDir()) / "saves";
        fs::create_directories(dir);
        h.ClearMessages();
    }

    // A file the user had before.
    void Put(const fs::path& path, const std::vector<char>& bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The size of the converted file's export, with its pad byte.
    uintmax_t ExportSize() { return 64040u + h.Wave().File(1).length + (h.Wave().File(1).length & 1); }
    std::string Question(const fs::path& target) { return "File " + target.string() + " exists, overwite?"; }
};

TEST_F(SaveDialogTest, TheDialogProposesANameAndAddsTheExtension) {
    const std::string proposed = shell::ProposedSavePath(h.Session(), wave::SavedFile::Converted);
    h.AcceptNextSave((dir / "take").string());  // typed without extension
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_TRUE(h.Messages().empty());

    ASSERT_EQ(h.Ui().SaveRequests().size(), 1u);
    const platform::SaveDialogRequest& asked = h.Ui().SaveRequests()[0];
    EXPECT_EQ(asked.fileName, proposed);
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_EQ(asked.defaultExtension, "WAV");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(asked.filters, (Filters{{"Wave Files (*.wav)", "*.wav"}, {"All Files (*.*)", "*.*"}}));

    const fs::path saved = dir / "take.WAV";
    EXPECT_EQ(FilesIn(dir.string()), std::vector<std::string>{"take.WAV"});
    const std::vector<char> file = ReadAll(saved.string());
    const std::vector<char> converted = ReadAll(h.Wave().File(1).path);
    ASSERT_EQ(file.size(), ExportSize());
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), file.begin() + 64040));
    EXPECT_EQ(h.Ui().WaitCursorTrail(), (std::vector<bool>{true, false}));
    EXPECT_EQ(shell::LastSavedPath(), saved.string());
}

// Every export onto an existing file asks, with the full path: No opens the
// dialog again with the name chosen, where the same or another name may be
// taken; Cancel gives up before anything is written; Yes replaces the file.
TEST_F(SaveDialogTest, TheOverwriteQuestionAtEverySave) {
    const fs::path target = dir / "old.wav";
    Put(target, {1, 2, 3});

    h.AcceptNextSave(target.string());
    h.AnswerNextBox(MessageAnswer::No);
    h.AcceptNextSave(target.string());  // the dialog again, the same name taken
    h.AnswerNextBox(MessageAnswer::Cancel);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    ASSERT_EQ(h.Ui().SaveRequests().size(), 2u);
    EXPECT_EQ(h.Ui().SaveRequests()[1].fileName, target.string());
    ASSERT_EQ(h.Ui().Messages().size(), 2u);
    const auto& question = h.Ui().Messages()[0];
    EXPECT_EQ(question.text, Question(target));
    EXPECT_EQ(question.caption, "Save wave file");
    EXPECT_EQ(question.buttons, platform::MessageButtons::YesNoCancel);
    EXPECT_EQ(question.icon, platform::MessageIcon::None);
    EXPECT_EQ(question.owner, h.Main());
    EXPECT_EQ(ReadAll(target.string()), (std::vector<char>{1, 2, 3}));
    EXPECT_TRUE(h.Ui().WaitCursorTrail().empty());

    h.ClearMessages();
    h.AcceptNextSave(target.string());
    h.AnswerNextBox(MessageAnswer::Yes);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_EQ(h.Messages(), std::vector<std::string>{Question(target)});
    EXPECT_EQ(fs::file_size(target), ExportSize());

    // No, then another name that is free: saved there, the first file kept.
    const fs::path other = dir / "new.wav";
    Put(target, {4, 5, 6});
    h.ClearMessages();
    h.AcceptNextSave(target.string());
    h.AnswerNextBox(MessageAnswer::No);
    h.AcceptNextSave(other.string());
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
    EXPECT_EQ(h.Messages(), std::vector<std::string>{Question(target)});
    EXPECT_EQ(ReadAll(target.string()), (std::vector<char>{4, 5, 6}));
    EXPECT_EQ(fs::file_size(other), 64040u + h.Wave().File(0).length + (h.Wave().File(0).length & 1));

    // Asked again after saves have succeeded.
    for (MessageAnswer last : {MessageAnswer::Cancel, MessageAnswer::Yes}) {
        Put(target, {7});
        h.ClearMessages();
        h.AcceptNextSave(target.string());
        h.AnswerNextBox(MessageAnswer::No);
        h.AcceptNextSave(target.string());
        h.AnswerNextBox(last);
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
        EXPECT_EQ(h.Messages(), std::vector<std::string>(2, Question(target)));
        EXPECT_EQ(fs::file_size(target), last == MessageAnswer::Yes ? ExportSize() : 1u);
    }
}

TEST_F(SaveDialogTest, TheQuestionHoldsASaveNameOfAnyLength) {
    const fs::path deep = dir / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(deep);
    const fs::path target = deep / (std::string(150, 'n') + ".wav");
    ASSERT_GT(target.string().size(), 550u);
    Put(target, {9});
    h.AcceptNextSave(target.string());
    h.AnswerNextBox(MessageAnswer::Yes);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_EQ(h.Messages(), std::vector<std::string>{Question(target)});
    EXPECT_EQ(fs::file_size(target), ExportSize());
}

}  // namespace
