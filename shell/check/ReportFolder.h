// CReportFolder: where a check run's report is made and how it takes its
// place. The report is written into a fresh scratch folder beside DIR
// (".NAME.partial-PID"); only at the end does it replace DIR, by renaming,
// so that a run that fails or is interrupted leaves the old report whole
// (or none), never a mix of two runs. DIR may be missing, empty, or an
// earlier report of ours (index.html, failures.html, ..., pictures/NNNNN.png
// and the marker file, the page titled "Theme check"), which is removed once
// the new one is in place. Anything else is refused; with force it is kept
// whole under a free name beside DIR ("NAME.old", "NAME.old-2", ...). Only
// files by the report's own names are ever removed. The marker file, the
// first thing written into the scratch folder, tells a folder of ours from
// any other: the check's walk skips such folders, and a scratch folder
// beside DIR whose process is gone (killed) is removed by a later run.
#pragma once

#include <string>
#include <vector>

class CReportFolder {
 public:
  CReportFolder(const std::string& folder, bool force);
  // Removes the scratch folder unless the report took its place.
  ~CReportFolder();
  CReportFolder(const CReportFolder&) = delete;
  CReportFolder& operator=(const CReportFolder&) = delete;

  // Checks what DIR holds (a DIR that is not a folder is refused, even with
  // force), makes the folders on the way to it and the scratch folder with
  // its pictures folder. Returns false with the reason.
  bool Open(std::string* error);
  // The folder to write into until Commit.
  const std::string& Scratch() const { return m_Scratch; }
  // Puts the scratch folder in DIR's place. Returns false with the reason;
  // note says what became of a folder that was kept.
  bool Commit(std::string* note, std::string* error);
  // Removes the scratch folder and what the report wrote into it, and the
  // folders Open made on the way to DIR when they are empty.
  void Abandon();

  // Whether the folder holds the marker file of a report of ours (or of
  // one being written).
  static bool HoldsMarker(const std::string& folder);

 private:
  enum class Holds { Nothing, Report, Other };
  Holds WhatFolderHolds(std::string* error) const;
  bool MakeFoldersOnTheWay(std::string* error);
  void RemoveAbandonedScratch() const;
  bool MakeScratch(std::string* error);
  bool WriteMarker(std::string* error) const;
  bool MakePictureFolder(std::string* error) const;
  std::string FreeName(const std::string& stem) const;
  // Removes the report's files and the folder; false when the folder stays.
  static bool RemoveReport(const std::string& folder);

  std::string m_Folder;
  bool m_bForce;
  Holds m_Holds = Holds::Nothing;
  std::string m_Scratch;            // empty when there is none
  std::vector<std::string> m_Made;  // the folders made on the way, outermost first
};
