#pragma once
// One registered switch of the command-line parser and the value it took in the current
// firing. Items live for the whole process; the value fields are reset after each firing.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qor::app {

// The phases a program fires in order; a switch names the phases its command runs in.
enum TTimeMoment : std::uint8_t { tmInitialize, tmCreate, tmShow, tmHide, tmDestroy, tmFinalize };
inline constexpr int kTimeMomentCount = 6;

// A set of phases, one bit per ordinal (bit 0 = tmInitialize).
class TTimeMoments {
 public:
  constexpr TTimeMoments() = default;
  constexpr TTimeMoments(std::initializer_list<TTimeMoment> pMoments) {
    for (auto m : pMoments) fBits |= bit(m);
  }
  static constexpr TTimeMoments FromBits(std::uint8_t pBits) {
    TTimeMoments r;
    r.fBits = pBits & 0x3F;
    return r;
  }
  constexpr bool Contains(TTimeMoment pMoment) const { return (fBits & bit(pMoment)) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  // The earliest phase of the set; meaningful only when not Empty.
  constexpr TTimeMoment Lowest() const {
    for (int i = 0; i < kTimeMomentCount; ++i)
      if (fBits & (1u << i)) return static_cast<TTimeMoment>(i);
    return tmFinalize;
  }
  constexpr std::uint8_t Bits() const { return fBits; }
  constexpr bool operator==(const TTimeMoments&) const = default;

 private:
  static constexpr std::uint8_t bit(TTimeMoment pMoment) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(pMoment));
  }
  std::uint8_t fBits = 0;
};

// veYes: a value must follow; veNo: never a value; veOptional: the next argument is taken
// when it is not a switch.
enum TValueExpected : std::uint8_t { veYes, veNo, veOptional };

class ICommandLineItem;
using ICommandLineItemPtr = std::shared_ptr<ICommandLineItem>;

// The command of a switch; an empty function means none.
using TParameterCommand = std::function<void(const ICommandLineItemPtr& pItem)>;
// Checked before the command runs; false = the arguments are invalid.
using TValidateEvent = std::function<bool(const ICommandLineItemPtr& pItem)>;

class ICommandLineItem {
 public:
  virtual ~ICommandLineItem() = default;

  virtual TTimeMoments GetTimeMoments() const = 0;
  // The switch name as registered, without indicator (for example "INCLUDE").
  virtual const std::string& GetParameter() const = 0;
  // The value taken in the current firing; empty between firings.
  virtual const std::string& GetValue() const = 0;
  // Argument index of the current firing; -1 between firings.
  virtual std::int32_t GetPosition() const = 0;
  virtual TValueExpected GetHasValue() const = 0;
  // False marks a child switch that may only follow a parent.
  virtual bool GetIsParent() const = 0;
  // Child switches collected for the current firing (always empty for children).
  virtual const std::vector<ICommandLineItemPtr>& GetChildren() const = 0;
  virtual const TParameterCommand& GetCommand() const = 0;
  // True on creation and after every firing; a command sets it false when it did not use
  // its optional value, so that the value is handled as an argument of its own.
  virtual bool GetWasOptionalValueUsed() const = 0;
  virtual const TValidateEvent& GetValidate() const = 0;
  virtual bool GetIsLowPriority() const = 0;

  virtual void SetTimeMoments(TTimeMoments pValue) = 0;
  virtual void SetParameter(const std::string& pValue) = 0;
  virtual void SetValue(const std::string& pValue) = 0;
  virtual void SetPosition(std::int32_t pValue) = 0;
  virtual void SetHasValue(TValueExpected pValue) = 0;
  virtual void SetIsParent(bool pValue) = 0;
  virtual void SetChildren(std::vector<ICommandLineItemPtr> pValue) = 0;
  virtual void SetCommand(TParameterCommand pValue) = 0;
  virtual void SetWasOptionalValueUsed(bool pValue) = 0;
  virtual void SetValidate(TValidateEvent pValue) = 0;
  virtual void SetIsLowPriority(bool pValue) = 0;

  // Appends a child for the current firing (parents only).
  virtual void AddChild(const ICommandLineItemPtr& pChild) = 0;
};

class TCommandLineItem final : public ICommandLineItem {
 public:
  // Raises EInvalidArgumentValue when pTimeMoments is empty.
  TCommandLineItem(const std::string& pParameter, TParameterCommand pCommand,
                   TTimeMoments pTimeMoments, TValueExpected pHasValue, bool pIsParent,
                   TValidateEvent pValidate, bool pIsLowPriority);

  TTimeMoments GetTimeMoments() const override { return fTimeMoments; }
  const std::string& GetParameter() const override { return fParameter; }
  const std::string& GetValue() const override { return fValue; }
  std::int32_t GetPosition() const override { return fPosition; }
  TValueExpected GetHasValue() const override { return fHasValue; }
  bool GetIsParent() const override { return fIsParent; }
  const std::vector<ICommandLineItemPtr>& GetChildren() const override { return fChildren; }
  const TParameterCommand& GetCommand() const override { return fCommand; }
  bool GetWasOptionalValueUsed() const override { return fWasOptionalValueUsed; }
  const TValidateEvent& GetValidate() const override { return fValidate; }
  bool GetIsLowPriority() const override { return fIsLowPriority; }

  void SetTimeMoments(TTimeMoments pValue) override { fTimeMoments = pValue; }
  void SetParameter(const std::string& pValue) override { fParameter = pValue; }
  void SetValue(const std::string& pValue) override { fValue = pValue; }
  void SetPosition(std::int32_t pValue) override { fPosition = pValue; }
  void SetHasValue(TValueExpected pValue) override { fHasValue = pValue; }
  void SetIsParent(bool pValue) override { fIsParent = pValue; }
  void SetChildren(std::vector<ICommandLineItemPtr> pValue) override {
    fChildren = std::move(pValue);
  }
  void SetCommand(TParameterCommand pValue) override { fCommand = std::move(pValue); }
  void SetWasOptionalValueUsed(bool pValue) override { fWasOptionalValueUsed = pValue; }
  void SetValidate(TValidateEvent pValue) override { fValidate = std::move(pValue); }
  void SetIsLowPriority(bool pValue) override { fIsLowPriority = pValue; }
  void AddChild(const ICommandLineItemPtr& pChild) override { fChildren.push_back(pChild); }

 private:
  TTimeMoments fTimeMoments;
  std::string fParameter;
  std::string fValue;
  std::int32_t fPosition = -1;
  TValueExpected fHasValue = veNo;
  bool fIsParent = true;
  std::vector<ICommandLineItemPtr> fChildren;
  TParameterCommand fCommand;
  bool fWasOptionalValueUsed = true;
  TValidateEvent fValidate;
  bool fIsLowPriority = false;
};

}  // namespace qor::app
