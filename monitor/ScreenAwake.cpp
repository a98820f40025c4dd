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

TScreenAwake::TScreenAwake(TScreenAwake&& Other) noexcept
{
  Take(Other);
}

TScreenAwake& TScreenAwake::operator=(TScreenAwake&& Other) noexcept
{
  if (this != &Other) {
    Release();
    Take(Other);
  }
  return *this;
}

void TScreenAwake::Take(TScreenAwake& Other) noexcept
{
  Bus = std::move(Other.Bus);
  ScreenSaver = std::move(Other.ScreenSaver);
  Active = Other.Active;
  Suspended = Other.Suspended;
  HeldBy = Other.HeldBy;
  HolderName = std::move(Other.HolderName);
  Cookie = Other.Cookie;
  OwnerUnsure = Other.OwnerUnsure;
  BusWarned = Other.BusWarned;
  ReleaseWarned = Other.ReleaseWarned;
  // What is held is this one's to give back now.
  Other.Active = Other.Suspended = Other.OwnerUnsure = false;
  Other.HeldBy = nullptr;
}

void TScreenAwake::Keep(const TLogSink& Log)
{
  if (!Active) {
    // Answers to an earlier game mode's questions are no longer wanted.
    Settle(Log);
    Active = true;
    OwnerUnsure = false;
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
  if (!Bus)
    return;
  // A late answer first: the owner change that may follow it is then news
  // about the inhibit it granted.
  for (const TLateInhibit& Late : Bus->LateInhibits()) {
    if (!HeldBy) {
      HeldBy = Late.Service;
      HolderName = Late.Owner;
      Cookie = Late.Cookie;
    } else {
      GiveBack(*Late.Service, Late.Owner, Late.Cookie, Log);
    }
  }
  const bool Changed = Bus->OwnersChanged();
  if ((Changed || OwnerUnsure) && !HolderStays(Log))
    Ask(Log);
}

// Asked after an owner changed: the holder still owns its service. One that
// has left took its inhibit along; one that the bus cannot tell about is
// kept, and asked about again at the next check.
bool TScreenAwake::HolderStays(const TLogSink& Log)
{
  OwnerUnsure = false;
  if (!HeldBy)
    return false;
  try {
    if (Bus->Owner(*HeldBy) == HolderName)
      return true;
  } catch (const std::exception&) {
    OwnerUnsure = true;
    return true;
  }
  // Replaced while it still runs, it still holds: given back all the same.
  const TAwakeService& Service = *HeldBy;
  HeldBy = nullptr;
  GiveBack(Service, HolderName, Cookie, Log);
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

void TScreenAwake::WarnRelease(const TLogSink& Log, const std::string& What) noexcept
{
  if (ReleaseWarned || !Log)
    return;
  ReleaseWarned = true;
  try {
    Log("Не удалось вернуть заставку и отключение экрана после игры: " + What);
  } catch (...) {
    // Nowhere left to say it.
  }
}

void TScreenAwake::GiveBack(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie,
                            const TLogSink& Log) noexcept
{
  try {
    Bus->UnInhibit(Service, Owner, Cookie);
  } catch (const std::exception& Error) {
    WarnRelease(Log, std::string(Service.Name) + ": " + Error.what());
  }
}

void TScreenAwake::Settle(const TLogSink& Log) noexcept
{
  if (!Bus)
    return;
  try {
    for (const TLateInhibit& Late : Bus->LateInhibits())
      GiveBack(*Late.Service, Late.Owner, Late.Cookie, Log);
  } catch (const std::exception& Error) {
    WarnRelease(Log, Error.what());
  }
}

void TScreenAwake::Release(const TLogSink& Log) noexcept
{
  if (!Active)
    return;
  Active = false;
  OwnerUnsure = false;
  if (Suspended) {
    ScreenSaver->Resume();
    Suspended = false;
  }
  if (HeldBy) {
    // Sent to the holder even where it has left: the bus's word on who owns
    // the service now is not needed, and a holder replaced while it runs
    // still holds.
    const TAwakeService& Service = *HeldBy;
    HeldBy = nullptr;
    GiveBack(Service, HolderName, Cookie, Log);
  }
  // Any that came late meanwhile; any still to come is given back by the
  // check that finds it.
  Settle(Log);
}
