// The launcher's settings file "gromvale.ini": read into the form and the
// globals, written back by SaveSettings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <algorithm>

#include "platform/cp1251.h"
#include "shell_fixture.h"

namespace {

using shell_test::read_file;
using shell_test::write_file;

// Checks the way settings travel: a test writes gromvale.ini, building a TForm1 reads it into the
// controls and globals, and SaveSettings writes it back for a comparison of bytes. The names take
// a detour: the form holds them in its edits, GU_TakePlayerNames copies them into the player
// record, and the save takes them from there, so that call comes before a save that should keep
// them. The globals outlive a form, so reset_globals must run before a second form can show what
// the file alone brings back.
class SettingsTest : public shell_test::ShellTest {
 protected:
  // Reads the file as the program does, takes the names as the start does,
  // and saves as a finished run does.
  std::string read_and_save(std::string_view ini) {
    // An empty text leaves no file at all, so read_and_save("") tests a missing file;
    // EmptyFileGivesTheDefaults covers a file that exists but has no bytes.
    if (!ini.empty()) write_file("gromvale.ini", ini);
    TForm1 form;
    GU_TakePlayerNames(form);
    GU_InitOk = true;
    form.SaveSettings();
    return read_file("gromvale.ini");
  }
};

// What a save writes when no file was there, with the sections in the order the save adds them.
// Cases below cut this text at "[GameTypeSettings]" to get either half, so that section must stay
// third.
const std::string kDefaultsSaved = std::string(
    "[Display]\r\n"
    "Full Screen=0\r\n"
    "GL Init Order=0\r\n"
    "BPP Index=1\r\n"
    "Resolution Index=2\r\n"
    "[Sound]\r\n"
    "Sound On=1\r\n"
    "Reverse Stereo=0\r\n"
    "Music Volume=255\r\n"
    "Sound Volume=200\r\n"
    "Channels Index=1\r\n"
    "[GameTypeSettings]\r\n"
    "Deathmatch=\r\n"
    "Campaign=\r\n"
    "Train=\r\n"
    "[Profile]\r\n"
    "Show Help=0\r\n"
    "NameIm=") + "Просто Дракон"_cp1251.c_str() + "\r\n" +
    "NameDat=" + "Просто Дракону"_cp1251.c_str() + "\r\n";

TEST_F(SettingsTest, EmptyFileGivesTheDefaults) {
  write_file("gromvale.ini", "");
  TForm1 f;
  EXPECT_EQ(f.ctl(f.RG_ResSel).item_index, 2);  // 1024x768
  EXPECT_EQ(f.ctl(f.RG_BPPSel).item_index, 1);  // 32 bpp
  EXPECT_FALSE(f.ctl(f.CB_FullScreen).checked);
  EXPECT_FALSE(f.ctl(f.CB_GLInitOrder).checked);
  EXPECT_EQ(f.ctl(f.CB_GLInitOrder).caption, "Resize after change resolution");
  EXPECT_TRUE(f.ctl(f.CB_SoundOn).checked);
  EXPECT_TRUE(S_SoundOn);
  EXPECT_TRUE(f.ctl(f.CB_ReverseStereo).enabled);
  EXPECT_FALSE(f.ctl(f.CB_ReverseStereo).checked);
  EXPECT_EQ(f.ctl(f.RG_NCSel).item_index, 1);  // 32 channels
  // The fixture starts the volumes the other way round, music 200 and sound 255, so these two
  // checks pass only if the constructor stored the defaults.
  EXPECT_EQ(S_MusicVolume, 255);
  EXPECT_EQ(S_SoundVolume, 200);
  EXPECT_EQ(f.ctl(f.E_NameIm).text, "Просто Дракон"_cp1251.c_str());
  EXPECT_EQ(f.ctl(f.E_NameDat).text, "Просто Дракону"_cp1251.c_str());
  // reset_globals left this false and the screen at 0, so both values come from the constructor. A
  // save still stores Show Help=0, even over a 1 in the file.
  EXPECT_TRUE(GU_ShowHelp);
  EXPECT_EQ(M_FrontEndScreen, 4);  // help first
  EXPECT_TRUE(GI_EnvVars.empty());
}

TEST_F(SettingsTest, ClosingBeforeAFinishedStartSavesNothing) {
  // Closing the window of a run whose start-up did not finish stores nothing.
  TForm1 f;
  // GU_InitOk is still false from reset_globals, so FormClose writes neither file, yet it raises
  // GU_Quit all the same.
  f.FormClose();
  EXPECT_FALSE(std::filesystem::exists("gromvale.ini"));
  EXPECT_FALSE(std::filesystem::exists("gromvale.hsc"));
  EXPECT_TRUE(GU_Quit);
}

// A save edits the old text in place. A known key keeps its line, spelling and line end but loses
// the blanks around it: " full screen = 1 " becomes "full screen=1". Missing keys follow the last
// line of their section, ended by CR LF, and missing sections go to the end of the file.
TEST_F(SettingsTest, FilesReadAndSavedByteForByte) {
  // Reading [Vars] stops at the first entry that does not parse, and the save numbers the
  // variables from Var0 in name order. Of zeta;70000, alpha; -99999999, ;5 and b;4 the third has
  // no name, so two are held: alpha becomes Var0 with -32768, zeta Var1 with 32767, and the old
  // Var2 and Var3 lines stay.
  struct Case {
    const char* name;
    // Volumes are limited only by their 32-bit type: 300 is saved as 300, 99999999999 as
    // 2147483647. Indices fall back instead: BPP Index=2, Resolution Index=-1 and Channels Index=4
    // give 1, 2 and 1.
    std::string in;
    std::string out;
  } cases[] = {
      {"empty file", "", kDefaultsSaved},
      {"a file written by the program comes back unchanged", kDefaultsSaved, kDefaultsSaved},
      {"mixed case, blanks, LF line ends: keys replaced in place",
       "[display]\n full screen = 1 \nbpp index=0\n[SOUND]\nSOUND ON=0\nmusic volume = 300\n",
       "[display]\n"
       "full screen=1\n"
       "bpp index=0\n"
       "GL Init Order=0\r\n"
       "Resolution Index=2\r\n"
       "[SOUND]\n"
       "SOUND ON=0\n"
       "music volume=300\n"
       "Reverse Stereo=0\r\n"
       "Sound Volume=200\r\n"
       "Channels Index=1\r\n"
       "[GameTypeSettings]\r\n"
       "Deathmatch=\r\n"
       "Campaign=\r\n"
       "Train=\r\n"
       "[Profile]\r\n"
       "Show Help=0\r\n"
       "NameIm=" + std::string("Просто Дракон"_cp1251.c_str()) + "\r\n"
       "NameDat=" + "Просто Дракону"_cp1251.c_str() + "\r\n"},
      {"indices outside their tables give the default indices",
       "[Display]\r\nBPP Index=2\r\nResolution Index=-1\r\n[Sound]\r\nChannels Index=4\r\n",
       "[Display]\r\nBPP Index=1\r\nResolution Index=2\r\nFull Screen=0\r\nGL Init Order=0\r\n"
       "[Sound]\r\nChannels Index=1\r\nSound On=1\r\nReverse Stereo=0\r\nMusic Volume=255\r\n"
       "Sound Volume=200\r\n" +
           kDefaultsSaved.substr(kDefaultsSaved.find("[GameTypeSettings]"))},
      {"Windows-1251 names, menu states, comments and unknown keys kept",
       "; my settings\r\n[Profile]\r\nNameIm=" + std::string("Горыныч"_cp1251.c_str()) +
           "\r\nNameDat=" + "Горынычу"_cp1251.c_str() +
           "\r\nShow Help=1\r\nOther=x\r\n[GameTypeSettings]\r\nTrain=0112\r\n",
       "; my settings\r\n[Profile]\r\nNameIm=" + std::string("Горыныч"_cp1251.c_str()) +
           "\r\nNameDat=" + "Горынычу"_cp1251.c_str() +
           "\r\nShow Help=0\r\nOther=x\r\n[GameTypeSettings]\r\nTrain=0112\r\nDeathmatch=\r\n"
           "Campaign=\r\n" +
           kDefaultsSaved.substr(0, kDefaultsSaved.find("[GameTypeSettings]"))},
      {"[Vars] read up to the first broken value; later keys stay in the file",
       kDefaultsSaved + "[Vars]\r\nVar0=zeta;7\r\nVar1=broken\r\nVar2=alpha;3\r\n",
       kDefaultsSaved + "[Vars]\r\nVar0=zeta;7\r\nVar1=broken\r\nVar2=alpha;3\r\n"},
      {"[Vars] written in name order as 16-bit values, read saturated at their limits",
       kDefaultsSaved + "[Vars]\r\nVar0=zeta;70000\r\nVar1=alpha; -99999999\r\nVar2=;5\r\nVar3=b;4\r\n",
       kDefaultsSaved + "[Vars]\r\nVar0=alpha;-32768\r\nVar1=zeta;32767\r\nVar2=;5\r\nVar3=b;4\r\n"},
      {"volumes beyond 32 bits read as the nearest limit",
       "[Sound]\r\nMusic Volume=99999999999\r\nSound Volume=-99999999999999\r\n",
       "[Sound]\r\nMusic Volume=2147483647\r\nSound Volume=-2147483648\r\nSound On=1\r\n"
       "Reverse Stereo=0\r\nChannels Index=1\r\n[Display]\r\nFull Screen=0\r\nGL Init Order=0\r\n"
       "BPP Index=1\r\nResolution Index=2\r\n" +
           kDefaultsSaved.substr(kDefaultsSaved.find("[GameTypeSettings]"))},
  };
  for (const Case& c : cases) {
    // SetUp ran once for the whole loop, so without this the variables, names and menu states of
    // one case could reach the next.
    reset_globals();
    // Needed for an empty input, which writes nothing: the file saved by another case would be
    // read in its place.
    std::filesystem::remove("gromvale.ini");
    EXPECT_EQ(read_and_save(c.in), c.out) << c.name;
  }
}

TEST_F(SettingsTest, SoundOffUnticksAndDisablesReverseStereo) {
  write_file("gromvale.ini", "[Sound]\r\nSound On=0\r\nReverse Stereo=1\r\n");
  TForm1 f;
  EXPECT_FALSE(f.ctl(f.CB_SoundOn).checked);
  EXPECT_FALSE(S_SoundOn);
  EXPECT_FALSE(f.ctl(f.CB_ReverseStereo).enabled);
  // Switching sound off only disables this box. Its tick and S_ReverseStereo keep the 1 from the
  // file, so the choice is still there when sound comes back.
  EXPECT_TRUE(f.ctl(f.CB_ReverseStereo).checked);
  EXPECT_TRUE(S_ReverseStereo);
  // Clicking the box again switches sound on and enables the other box.
  pf_control_click(f.form, f.CB_SoundOn);
  EXPECT_TRUE(S_SoundOn);
  EXPECT_TRUE(f.ctl(f.CB_ReverseStereo).enabled);
}

TEST_F(SettingsTest, OnlyVariablesThatReadBackAreWritten) {
  // Var0 is missing, so this variable is not read, but its section exists: the save adds the new
  // entries below the stale line.
  write_file("gromvale.ini", "[Vars]\r\nVar5=stale;1\r\n");
  TForm1 f;
  GU_TakePlayerNames(f);
  // Names that would break the reading of every later variable.
  GI_EnvVars[""] = 1;
  // Would be written as "a;b;2", which GU_ParseVar rejects because "b" is no number, and reading
  // would end there.
  GI_EnvVars["a;b"] = 2;
  GI_EnvVars["line\r\nbreak"] = 3;
  GI_EnvVars[" padded"] = 4;
  GI_EnvVars[std::string(260, 'n')] = 5;
  GI_EnvVars["good"] = -32768;
  // Comes out as Var1, after "good": strings compare as unsigned bytes, and 0xC8 is above 'g',
  // 0x67.
  GI_EnvVars["\xC8\xEC\xFF"] = 6;  // a 1251 name
  f.SaveSettings();
  std::string ini = read_file("gromvale.ini");
  // [Vars] was the file's only section and so stays first; everything before the added [Display]
  // belongs to it.
  std::string vars = ini.substr(0, ini.find("[Display]"));
  EXPECT_EQ(vars, "[Vars]\r\nVar5=stale;1\r\nVar0=good;-32768\r\nVar1=\xC8\xEC\xFF;6\r\n");

  // Read back: every written variable returns (and the stale key 5 is not
  // reached, as reading stops at the first missing key).
  reset_globals();
  TForm1 again;
  // The size is checked first because the [] lookups below would insert a missing name and hide
  // its loss.
  EXPECT_EQ(GI_EnvVars.size(), 2u);
  EXPECT_EQ(GI_EnvVars["good"], -32768);
  EXPECT_EQ(GI_EnvVars["\xC8\xEC\xFF"], 6);
}

TEST_F(SettingsTest, AtMost1024VariablesAreWrittenAndRead) {
  TForm1 f;
  GU_TakePlayerNames(f);
  char name[16];
  for (int i = 0; i < 1100; ++i) {
    // Four digits make name order equal number order, so v1023 is entry 1023 and the 76 names from
    // v1024 to v1099 are the ones dropped.
    std::snprintf(name, sizeof name, "v%04d", i);
    GI_EnvVars[name] = int16_t(i);
  }
  f.SaveSettings();
  std::string ini = read_file("gromvale.ini");
  EXPECT_NE(ini.find("Var1023=v1023;1023\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("Var1024="), std::string::npos);
  reset_globals();
  TForm1 again;
  EXPECT_EQ(GI_EnvVars.size(), 1024u);
}

TEST_F(SettingsTest, LineBreaksInSavedTextsBecomeBlanks) {
  TForm1 f;
  GU_TakePlayerNames(f);
  // Set after GU_TakePlayerNames, which would overwrite it with the text of the edit.
  std::strcpy(L_GetPlayerRecord()->name_im, "two\r\nlines");
  std::strcpy(M_TrainState, "01\n12");
  f.SaveSettings();
  std::string ini = read_file("gromvale.ini");
  // CR and LF each become one blank, hence two here. Left as they were, they would make "lines" a
  // line of its own in the file.
  EXPECT_NE(ini.find("NameIm=two  lines\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Train=01 12\r\n"), std::string::npos);
  reset_globals();
  TForm1 again;
  EXPECT_EQ(again.ctl(again.E_NameIm).text, "two  lines");
}

TEST_F(SettingsTest, LongNamesAreCutInThePlayerRecord) {
  std::string longname(40, 'x');
  write_file("gromvale.ini", "[Profile]\r\nNameIm=" + longname + "\r\n");
  TForm1 f;
  EXPECT_EQ(f.ctl(f.E_NameIm).text, longname);   // the edit takes it as read
  // Each name has its own default: a file with NameIm alone does not change NameDat.
  EXPECT_EQ(f.ctl(f.E_NameDat).text, "Просто Дракону"_cp1251.c_str());
  GU_TakePlayerNames(f);
  EXPECT_EQ(std::string(L_GetPlayerRecord()->name_im), std::string(32, 'x'));
}

TEST_F(SettingsTest, ConstructorDeletesOldLogs) {
  for (const char* log : {"fc_log.txt", "exit_log.txt", "$qel_ct.txt", "ct_log.txt"})
    write_file(log, "old");
  TForm1 f;
  EXPECT_FALSE(std::filesystem::exists("fc_log.txt"));
  EXPECT_FALSE(std::filesystem::exists("exit_log.txt"));
  EXPECT_FALSE(std::filesystem::exists("$qel_ct.txt"));
  // Logs are deleted by exact name, not by the ending "_log.txt".
  EXPECT_TRUE(std::filesystem::exists("ct_log.txt"));
}

// The name is everything before the first semicolon and may not be empty. The number may have
// blanks and a sign before it, and text after its digits is ignored, so "a;+5x" gives 5.
TEST_F(SettingsTest, ParsesVarValuesLikeTheScanPattern) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    int32_t value;
  } cases[] = {
      {"a;1", true, "a", 1},        {"a; -5", true, "a", -5},   {"a;+5x", true, "a", 5},
      {"a b;2", true, "a b", 2},    {";1", false, "", 0},       {"a;", false, "", 0},
      {"a", false, "", 0},          {"a;x", false, "", 0},      {"a;b;3", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string name;
    int32_t value = 0;
    EXPECT_EQ(GU_ParseVar(c.text, name, value), c.ok) << c.text;
    // After a failed parse the name and value are not checked; the table's "" and 0 are only
    // fillers.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A save that fails (a directory where a file goes, a temporary name that
// cannot be made) is told in one dialog naming each file and the reason; the
// old files stay as they were and the close goes on to its end.
TEST_F(SettingsTest, AFailedSaveIsToldOnceAndTheOldFilesStay) {
  namespace fs = std::filesystem;
  // A directory cannot be replaced by a file, so this save fails with its temporary file already
  // made; that file must be gone afterwards.
  fs::create_directories("gromvale.ini/kept");
  write_file("gromvale.hsc", "[0]\r\nname0=old\r\n");
  // The temporary name is taken by a directory that is not empty, so this save fails before it can
  // touch the old high scores.
  fs::create_directories("gromvale.hsc.tmp/busy");
  ::setenv("OSTRUN_DIALOGS", "stderr", 1);
  TForm1 form;
  GU_TakePlayerNames(form);
  GU_InitOk = true;
  ::testing::internal::CaptureStderr();
  form.FormClose();
  form.FormClose();  // the quit path closes once more: the same failure is not told again
  std::string err = ::testing::internal::GetCapturedStderr();
  GU_InitOk = false;
  const std::string ini = "Cannot save gromvale.ini: Is a directory (the old file is kept)";
  const std::string hsc = "Cannot save gromvale.hsc: File exists (the old file is kept)";
  EXPECT_NE(err.find(ini), std::string::npos) << err;
  EXPECT_NE(err.find(hsc), std::string::npos) << err;
  // The first and last places found are equal, so the message appears once although FormClose ran
  // twice.
  EXPECT_EQ(err.find(ini), err.rfind(ini)) << err;
  EXPECT_TRUE(GU_Quit);
  EXPECT_TRUE(fs::is_directory("gromvale.ini/kept"));
  EXPECT_EQ(read_file("gromvale.hsc"), "[0]\r\nname0=old\r\n");
  EXPECT_FALSE(fs::exists("gromvale.ini.tmp"));
  EXPECT_TRUE(fs::is_directory("gromvale.hsc.tmp/busy"));
}

// A save cut short leaves its temporary file under one fixed name; the next
// save replaces it, so nothing piles up beside the settings.
TEST_F(SettingsTest, ATemporaryFileLeftBehindGoesWithTheNextSave) {
  write_file("gromvale.ini.tmp", "[Display]\r\nFull Sc");
  write_file("gromvale.hsc.tmp", "");
  EXPECT_EQ(read_and_save(""), kDefaultsSaved);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
  // directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gromvale.hsc", "gromvale.ini"}));
}

// Settings and high-score files that are links to devices read as missing
// files: the launcher comes up with the defaults at once, and the save puts
// regular files in their place.
TEST_F(SettingsTest, DeviceFilesReadAsMissingFiles) {
  namespace fs = std::filesystem;
  // This device never comes to an end, so reading it like an ordinary file would not return.
  fs::create_symlink("/dev/zero", "gromvale.ini");
  fs::create_symlink("/dev/urandom", "gromvale.hsc");
  // The empty argument matters: write_file would follow the link and write into the device.
  EXPECT_EQ(read_and_save(""), kDefaultsSaved);
  // symlink_status looks at the name itself without following a link, so this shows that the link
  // was replaced, not written through.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("gromvale.ini")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("gromvale.hsc")));
  EXPECT_EQ(S_MusicVolume, 255);
}

}  // namespace
