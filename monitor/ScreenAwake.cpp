#include "monitor/ScreenAwake.h"

#include <stdexcept>

const TAwakeService AwakeServices[3] = {
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
};
const char* const AwakeApplication = "Tarvelin";
const char* const AwakeReason = "Запущена игра";

TScreenAwake& TScreenAwake::operator=(TScreenAwake&& Other) noexcept
{
  if (this != &Other) {
    Release();
    Bus = std::move(Other.Bus);
    ScreenSaver = std::move(Other.ScreenSaver);
    Active = Other.Active;
    Suspended = Other.Suspended;
    HeldBy = Other.HeldBy;
    HolderName = std::move(Other.HolderName);
    Cookie = Other.Cookie;
    BusWarned = Other.BusWarned;
    ScreenSaverWarned = Other.ScreenSaverWarned;
    // What is held is this one's to give back now.
    Other.Active = Other.Suspended = false;
    Other.HeldBy = nullptr;
  }
  return *this;
}

void TScreenAwake::Keep(const TLogSink& Log)
{
  if (!Active) {
    Active = true;
    if (ScreenSaver) {
      try {
        ScreenSaver->Suspend();
        Suspended = true;
      } catch (const std::exception& Error) {
        if (!ScreenSaverWarned && Log)
          Log(std::string("Не удалось приостановить заставку X-сервера: ") + Error.what());
        ScreenSaverWarned = true;
      }
    }
    if (Bus) {
      // Changes before game mode began are no news: every service is asked now.
      Bus->OwnersChanged();
      Ask(Log);
    }
    return;
  }
  if (Bus && Bus->OwnersChanged() && !HolderStays())
    Ask(Log);
}

// Asked after an owner changed: the holder still owns its service. One that
// has left took its inhibit along.
bool TScreenAwake::HolderStays()
{
  if (!HeldBy)
    return false;
  try {
    if (Bus->Owner(*HeldBy) == HolderName)
      return true;
  } catch (const std::exception&) {
    // The bus cannot say: asked again, as if it had left.
  }
  HeldBy = nullptr;
  return false;
}

void TScreenAwake::Ask(const TLogSink& Log)
{
  for (const TAwakeService& Service : AwakeServices) {
    try {
      const std::string Owner = Bus->Owner(Service);
      if (Owner.empty())
        continue;
      Cookie = Bus->Inhibit(Service, Owner);
      HeldBy = &Service;
      HolderName = Owner;
      return;
    } catch (const std::exception& Error) {
      // The next service in order may hold instead.
      Warn(Log, std::string(Service.Name) + ": " + Error.what());
    }
  }
}

void TScreenAwake::Warn(const TLogSink& Log, const std::string& What)
{
  if (BusWarned || !Log)
    return;
  BusWarned = true;
  Log("Не удалось запретить заставку и отключение экрана на время игры: " + What);
}

void TScreenAwake::Release(const TLogSink& Log) noexcept
{
  if (!Active)
    return;
  Active = false;
  if (Suspended) {
    ScreenSaver->Resume();
    Suspended = false;
  }
  if (!HeldBy)
    return;
  const TAwakeService& Service = *HeldBy;
  HeldBy = nullptr;
  try {
    // A holder that left has dropped the inhibit itself.
    if (Bus->OwnersChanged() && Bus->Owner(Service) != HolderName)
      return;
    Bus->UnInhibit(Service, HolderName, Cookie);
  } catch (const std::exception& Error) {
    try {
      Warn(Log, std::string(Service.Name) + ": " + Error.what());
    } catch (...) {
      // Nowhere left to say it.
    }
  }
}
