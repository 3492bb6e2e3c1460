// The notification history, grouped by the app that raised it.
import { useStore } from "../../lib/observable";
import { useSettings } from "../../store";
import { notificationStore, type Notification } from "../../island/notifications";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import { formatClock } from "../format";
import type { PanelProps } from "../panel";
import "./NotificationsPanel.css";

const FOOTER =
  "Fuentes: módulos de Venno Island. Las notificaciones de Discord/WhatsApp/Windows requieren el acceso a notificaciones de Windows, solo disponible para apps empaquetadas (MSIX): pendiente.";

export function groupByApp(list: readonly Notification[]): { app: string; items: Notification[] }[] {
  const groups = new Map<string, Notification[]>();
  for (const n of list) {
    const g = groups.get(n.app);
    if (g) g.push(n);
    else groups.set(n.app, [n]);
  }
  return [...groups].map(([app, items]) => ({ app, items }));
}

export default function NotificationsPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const list = useStore(notificationStore.subscribe, notificationStore.list);
  const { dnd, muted } = settings.notifications;

  const toggleMute = (app: string) =>
    patch("notifications", {
      muted: muted.includes(app) ? muted.filter((a) => a !== app) : [...muted, app],
    });

  const actions = (
    <>
      <button
        type="button"
        className={"chip" + (dnd ? " on" : "")}
        onClick={() => patch("notifications", { dnd: !dnd })}
      >
        <Icon name={dnd ? "bell-off" : "bell-ring"} size={13} /> No molestar
      </button>
      <button
        type="button"
        className="icon-btn"
        title="Borrar todo"
        aria-label="Borrar todo"
        onClick={() => notificationStore.clear()}
      >
        <Icon name="trash-2" size={15} />
      </button>
    </>
  );

  const groups = groupByApp(list);
  return (
    <PanelFrame title={label("notifications")} icon="bell" actions={actions} onClose={onClose}>
      {groups.length === 0 ? <div className="empty-note">Sin notificaciones</div> : null}
      {groups.map((g) => (
        <div key={g.app} className="notif-group">
          <div className="notif-group-head">
            <span className="small">{g.app}</span>
            <button type="button" className="chip" onClick={() => toggleMute(g.app)}>
              {muted.includes(g.app) ? "Activar" : "Silenciar app"}
            </button>
          </div>
          {g.items.map((n) => (
            <div key={n.id} className="card notif-card">
              <div className="notif-text">
                <div className="notif-title">{n.title}</div>
                <div className="notif-body">{n.body}</div>
              </div>
              <span className="tiny faint">{formatClock(n.at)}</span>
              <button
                type="button"
                className="icon-btn"
                title={label("delete")}
                aria-label={label("delete")}
                onClick={() => notificationStore.remove(n.id)}
              >
                <Icon name="x" size={14} />
              </button>
            </div>
          ))}
        </div>
      ))}
      <div className="tiny faint notif-footer">{FOOTER}</div>
    </PanelFrame>
  );
}
