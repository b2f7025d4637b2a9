import { useEffect, useState } from "react";
import { getSystemLocale } from "./host/commands";

type HostAnswer = { state: "waiting" } | { state: "ok"; locale: string | null } | { state: "error"; message: string };

export default function App({ windowLabel }: { windowLabel: string }) {
  const [answer, setAnswer] = useState<HostAnswer>({ state: "waiting" });

  useEffect(() => {
    let alive = true;
    getSystemLocale().then(
      (locale) => alive && setAnswer({ state: "ok", locale }),
      (error: unknown) => alive && setAnswer({ state: "error", message: String(error) }),
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <main className="marrowlark-root" data-window-label={windowLabel}>
      <h1>Marrowlark</h1>
      <p data-testid="host-locale">
        {answer.state === "waiting" && "Connecting to the host…"}
        {answer.state === "ok" && `System locale: ${answer.locale ?? "none"}`}
        {answer.state === "error" && `Host error: ${answer.message}`}
      </p>
    </main>
  );
}
