// CBenchInput: one file the benchmarks decode, made on first use (generated
// deterministically, or taken from the third-party corpus), with what a
// 32-bit decode of it must give and the targets its table rows are held to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageFiles.h"

enum class InputKind { kPng, kBitmap };

// Upper bounds on ratios of medians; 0 means no target.
struct InputTargets {
  double filterVsLibpng = 0;   // the filter against bare libpng, both from the file
  double filterVsMemcpy = 0;   // the filter against a memcpy of the output
  double filterVsOpenMap = 0;  // the filter against opening and mapping the file alone
};

class CBenchInput {
 public:
  // make gives the file's bytes and may fill the expected pixels (left
  // empty: bare libpng's output is the reference).
  using Maker = std::function<Bytes(Bytes* expected)>;

  // existingPath: the file already exists there (a corpus file); otherwise
  // Prepare writes it.
  CBenchInput(std::string name, InputKind kind, InputTargets targets, Maker make,
              std::string existingPath = std::string());
  // A set of files of one kind, decoded one after the other as one input (a
  // theme's icons): it has no file, size or pixels of its own.
  CBenchInput(std::string name, std::vector<std::unique_ptr<CBenchInput>> members);

  // Makes the file and, unless it exists already, writes it into folder (a
  // set: each member's); once: later calls return the first result. False
  // when the input cannot be used (see Error).
  bool Prepare(const std::string& folder);

  const std::string& Name() const { return m_Name; }
  InputKind Kind() const { return m_Kind; }
  const InputTargets& Targets() const { return m_Targets; }
  const std::string& Error() const { return m_Error; }
  const std::string& Path() const { return m_Path; }
  const Bytes& FileBytes() const { return m_Bytes; }
  const Bytes& Expected() const { return m_Expected; }
  int32_t Width() const { return m_Width; }
  int32_t Height() const { return m_Height; }
  // Bytes of a 32-bit decode: width × height × 4 (a set: its members').
  int64_t OutputBytes() const { return m_OutputBytes; }
  // The files of a set; empty for one file.
  const std::vector<std::unique_ptr<CBenchInput>>& Members() const { return m_Members; }
  // Bytes of the file, or of a set's files.
  int64_t StoredBytes() const;

 private:
  bool ReadSize();
  void WriteFile(const std::string& folder);

  std::string m_Name;  // "<group>/<picture>", e.g. "png/photo-rgb-1080"
  InputKind m_Kind;
  InputTargets m_Targets;
  Maker m_Make;
  bool m_Prepared = false;
  std::string m_Error;
  std::string m_Path;
  Bytes m_Bytes;
  Bytes m_Expected;  // bottom-up BGRA; empty when bare libpng is the reference
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int64_t m_OutputBytes = 0;
  std::vector<std::unique_ptr<CBenchInput>> m_Members;
};
