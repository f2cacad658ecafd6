// The exception hierarchy: one base carrying a UTF-16 message, and the platform's error classes
// whose texts users see in the error box.
#pragma once

#include <exception>
#include <string>

#include "base/ssText.h"

// Message texts of the platform errors, verbatim.
inline constexpr char16_t SListIndexError[] = u"リストのインデックスが範囲を超えています (%d)";
inline constexpr char16_t SListCapacityError[] = u"リストの容量が超えました (%d)";
inline constexpr char16_t SListCountError[] = u"リストの個数を超えました (%d)";
inline constexpr char16_t SInvalidInteger[] = u"'%s' は整数ではありません";
inline constexpr char16_t SInvalidRegType[] = u"'%s' のデータ型が不正です";
inline constexpr char16_t SRegGetDataFailed[] = u"'%s' の取得に失敗しました";
inline constexpr char16_t SInvalidPathChars[] = u"パスに無効な文字が含まれています";
inline constexpr char16_t SIniFileWriteError[] = u"%s に書き込めません";
inline constexpr char16_t SInvalidCast[] = u"無効なクラスキャストです";
inline constexpr char16_t SCannotCreateDir[] = u"ディレクトリを作成できません";
inline constexpr char16_t SReadBeyondEndOfFile[] = u"ファイルの終わりを越えて読み込もうとしました";

// The framework's base exception.
class Exception : public std::exception {
 public:
  explicit Exception(String message) : FMessage(std::move(message)) {}
  const String& Message() const noexcept { return FMessage; }
  // UTF-8 form of the message, for diagnostics.
  const char* what() const noexcept override;

 private:
  String FMessage;
  mutable std::string FUtf8;
};

#define DR4_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

DR4_DECLARE_EXCEPTION(EListError, Exception);          // list index, capacity and count
DR4_DECLARE_EXCEPTION(EConvertError, Exception);       // text that does not convert
DR4_DECLARE_EXCEPTION(EInOutError, Exception);         // file input/output
DR4_DECLARE_EXCEPTION(EArgumentException, Exception);  // invalid argument (path characters)
DR4_DECLARE_EXCEPTION(EInvalidCast, Exception);        // element of the wrong class
DR4_DECLARE_EXCEPTION(ERegistryException, Exception);  // registry value of the wrong type or size
DR4_DECLARE_EXCEPTION(EIniFileException, Exception);   // profile file that cannot be written

#undef DR4_DECLARE_EXCEPTION
